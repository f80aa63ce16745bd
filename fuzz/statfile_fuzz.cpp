// libFuzzer target for what the data-file library reads out of a database. The engine's own file
// format is SQLite's to defend; ours are the rows. The input is decoded into the rows of a data
// file — the dataset row, variable rows and blocks of cases with arbitrary contents — written with
// the engine into a fresh file, which is then opened: when it opens, every name and every cell is
// read and the calls must keep their promises; when it does not, the reason must be a damage.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

namespace {

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

// Reads the fuzzer's bytes in order; past the end every read gives zeros.
class Input final {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int64_t Number() {
    // Small values most of the time, any 32-bit value now and then.
    const std::uint8_t kind = Byte();
    if (kind < 0xF0) return std::int64_t(kind) - 8;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return std::int32_t(value);
  }
  std::string Bytes() {
    const std::size_t length = std::min<std::size_t>(Byte() * 8u, size_ - std::min(at_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), length);
    at_ += length;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

void Insert(sqlite3* db, const char* sql, std::int64_t a, std::int64_t b, const std::string& blob,
            bool text) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;
  sqlite3_bind_int64(statement, 1, a);
  sqlite3_bind_int64(statement, 2, b);
  if (text) {
    sqlite3_bind_text(statement, 3, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_blob(statement, 3, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
  }
  sqlite3_step(statement);
  sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      ((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path()) /
       ("statfile_fuzz_" + std::to_string(::getpid()) + ".sta"))
          .string();
  std::filesystem::remove(path);
  Input input(data, size);
  {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) __builtin_trap();
    // Nothing here needs to survive a crash; only the reading is under test.
    Exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;");
    Exec(db,
         "PRAGMA application_id=1297303885; PRAGMA user_version=1; BEGIN;"
         "CREATE TABLE dataset (id INTEGER PRIMARY KEY CHECK (id = 1), case_count INTEGER NOT NULL,"
         " chunk_cases INTEGER NOT NULL);"
         "CREATE TABLE variable (id INTEGER PRIMARY KEY, position INTEGER NOT NULL UNIQUE,"
         " name TEXT NOT NULL, kind INTEGER NOT NULL);"
         "CREATE TABLE chunk (variable INTEGER NOT NULL, chunk INTEGER NOT NULL, data BLOB NOT NULL,"
         " PRIMARY KEY (variable, chunk));");
    Exec(db, "INSERT INTO dataset VALUES (1, " + std::to_string(input.Number() + 8) + ", " +
                 std::to_string(input.Byte() < 0xF0 ? 4096 : input.Number()) + ")");
    while (!input.Done()) {
      const std::uint8_t row = input.Byte();
      const std::int64_t a = input.Number();
      const std::int64_t b = input.Number();
      if (row % 2 == 0) {
        // A variable: id, position, name and kind.
        const std::string name = input.Bytes();
        Insert(db, "INSERT OR REPLACE INTO variable (id, position, name, kind) VALUES (?1, ?2, ?3, ?4)", a, b,
               name, true);
        Exec(db, "UPDATE variable SET kind = " + std::to_string(row / 2 % 3) +
                     " WHERE id = " + std::to_string(a));
      } else {
        Insert(db, "INSERT OR REPLACE INTO chunk (variable, chunk, data) VALUES (?1, ?2, ?3)", a, b,
               input.Bytes(), row % 4 == 3);
      }
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);
  }

  const StaHandle handle = StaOpenFile(path.c_str());
  if (handle == 0) {
    const auto why = static_cast<StaError>(StaLastOpenError());
    Require(why == StaError::kCorrupt || why == StaError::kNotDataFile);
    return 0;
  }
  const std::int16_t vars = StaGetNVars(handle);
  const std::int32_t cases = StaGetNCases(handle);
  Require(vars >= 0 && cases >= 0);
  for (std::int16_t v = 1; v <= vars; ++v) {
    char name[kStaNameBufferSize + 1];
    name[kStaNameBufferSize] = '#';
    Require(StaGetVarName(handle, v, name) == 0);
    Require(std::memchr(name, '\0', kStaNameBufferSize) != nullptr && name[kStaNameBufferSize] == '#');
  }
  for (std::int32_t c = 1; c <= cases && vars > 0; ++c) {  // no variables: any number of empty cases
    for (std::int16_t v = 1; v <= vars; ++v) {
      double value = 0;
      const StaStatus status = StaGetData(handle, v, c, &value);
      Require(status == 0 || status == StaStatus(StaError::kTextVariable));
    }
  }
  double value = 0;
  Require(StaGetData(handle, std::int16_t(vars + 1), 1, &value) != 0);
  if (cases < kStaMaxCases) Require(StaGetData(handle, 1, cases + 1, &value) != 0);  // none past the last
  Require(StaCloseFile(handle) == 0);
  return 0;
}
