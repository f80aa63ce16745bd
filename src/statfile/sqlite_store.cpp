#include "statfile/sqlite_store.h"

#include "statfile/system_calls.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "statfile/atomic_file.h"
#include "statfile/formats.h"
#include "statfile/names.h"

namespace meresszim::statfile {
namespace {

static_assert(std::endian::native == std::endian::little, "cells are stored as little-endian doubles");

constexpr std::int32_t kSqliteApplicationId = 0x4D53494D;  // "MSIM"
constexpr std::int32_t kSqliteSchemaVersion = 1;
constexpr std::int32_t kChunkCases = 4096;  // cases per stored block of a variable
constexpr std::uint64_t kMissingBits = 0x7FF8000000000000ULL;
constexpr std::int64_t kLargeChangeBytes = 4 << 20;

// The schema of a data file, table by table; docs/statfile-format.md describes it. The engine
// keeps each statement as written, which is how the reader knows the tables for ours.
struct TableDefinition {
  const char* name;
  const char* sql;
};
constexpr TableDefinition kTables[] = {
    {"dataset",
     "CREATE TABLE dataset (id INTEGER PRIMARY KEY CHECK (id = 1),"
     " case_count INTEGER NOT NULL, chunk_cases INTEGER NOT NULL)"},
    {"variable",
     "CREATE TABLE variable (id INTEGER PRIMARY KEY, position INTEGER NOT NULL UNIQUE,"
     " name TEXT NOT NULL, kind INTEGER NOT NULL)"},
    {"chunk",
     "CREATE TABLE chunk (variable INTEGER NOT NULL, chunk INTEGER NOT NULL, data BLOB NOT NULL,"
     " PRIMARY KEY (variable, chunk))"},
};
// The file's label (the student's code, for one), a table a file has only once a label is set.
constexpr TableDefinition kLabelTable = {
    "label", "CREATE TABLE label (id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT NOT NULL)"};
// The indexes the engine makes for the keys of those tables.
constexpr const char* kKeyIndexes[] = {"sqlite_autoindex_variable_1", "sqlite_autoindex_chunk_1"};

// One prepared statement, finalised on every path.
class Statement final {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int PrepareStatus() const { return rc_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int rc_ = SQLITE_OK;
};

// The status for the engine's result code `rc`; clears `words` where the engine's words would
// only repeat it.
StaError StatusOfSqlite(int rc, sqlite3* db, std::string& words) {
  if (rc == SQLITE_READONLY_DBMOVED) return StaError::kFileChanged;
  const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
  if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG) return StaError::kDiskFull;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      words.clear();
      return StaError::kLocked;
    case SQLITE_NOTADB:
      words.clear();
      return StaError::kNotDataFile;
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:  // a statement that does not fit the file's schema
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
      return StaError::kCorrupt;
    case SQLITE_FULL:
      return StaError::kDiskFull;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return StaError::kNoPermission;
    case SQLITE_NOMEM:
      return StaError::kOutOfMemory;
    case SQLITE_CANTOPEN:
      if (systemError == EACCES || systemError == EPERM || systemError == EROFS)
        return StaError::kNoPermission;
      if (systemError == ENOENT) return StaError::kNotFound;
      return StaError::kIo;
    default:
      return StaError::kIo;
  }
}

// The same, with the engine's words for it as the detail where they say more than the status.
StaError FromSqlite(int rc, sqlite3* db, std::string* detail) {
  std::string words = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const StaError error = StatusOfSqlite(rc, db, words);
  return Fail(error, detail, std::move(words));
}
StaError Corrupt(std::string* detail, const char* what) { return Fail(StaError::kCorrupt, detail, what); }

// Checks the path before the engine sees it, so that a missing file or folder, or one the user
// may not open, is told as such rather than as the engine's "unable to open".
StaError CheckPath(const std::string& path, bool mustExist, std::string* detail) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT && !mustExist) {
      const std::filesystem::path parent = std::filesystem::path(path).parent_path();
      if (parent.empty() || ::stat(parent.string().c_str(), &info) == 0) return StaError::kOk;
    }
    return Fail(StaErrorOfErrno(error), detail, error == ENOENT ? std::string() : std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    return Fail(StaError::kNotDataFile, detail, "not a regular file");
  }
  return StaError::kOk;
}

std::int32_t ChunkCount(std::int32_t caseCount) {
  return static_cast<std::int32_t>((std::int64_t(caseCount) + kChunkCases - 1) / kChunkCases);
}

void EncodeChunk(const Column& column, std::int32_t first, std::int32_t count,
                 std::vector<unsigned char>& out) {
  out.clear();
  if (column.kind == ColumnKind::Number) {
    out.resize(std::size_t(count) * 8);
    std::memcpy(out.data(), column.numbers.data() + first, out.size());
    for (std::int32_t i = 0; i < count; ++i) {
      if (std::isnan(column.numbers[std::size_t(first + i)]))
        std::memcpy(out.data() + std::size_t(i) * 8, &kMissingBits, 8);
    }
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string& text = column.texts[std::size_t(first + i)];
    const auto length = static_cast<std::uint32_t>(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&length);
    out.insert(out.end(), bytes, bytes + 4);
    out.insert(out.end(), text.begin(), text.end());
  }
}

// Appends one stored chunk of `count` cases to the column; false when the bytes do not hold them.
bool DecodeChunk(const unsigned char* bytes, std::size_t size, std::int32_t count, Column& column) {
  if (column.kind == ColumnKind::Number) {
    if (size != std::size_t(count) * 8) return false;
    const std::size_t at = column.numbers.size();
    column.numbers.resize(at + std::size_t(count));
    if (size > 0) std::memcpy(column.numbers.data() + at, bytes, size);
    return true;
  }
  std::size_t at = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (size - at < 4) return false;
    std::memcpy(&length, bytes + at, 4);
    at += 4;
    if (size - at < length) return false;
    column.texts.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
    at += length;
  }
  return at == size;
}

// A data file holds our three tables and the indexes the engine makes for their keys, nothing
// else: a trigger would run inside our writes, a view or another table would be lost at the next
// creation, and a table of another shape is not ours.
StaError CheckSchema(sqlite3* db, std::string* detail) {
  Statement schema(db, "SELECT type, name, sql FROM sqlite_schema");
  if (schema.PrepareStatus() != SQLITE_OK) return FromSqlite(schema.PrepareStatus(), db, detail);
  int tables = 0;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
    const auto text = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), column));
      return std::string(value != nullptr ? value : "");
    };
    const std::string type = text(0);
    const std::string name = text(1);
    const bool keyIndex = type == "index" && sqlite3_column_type(schema.get(), 2) == SQLITE_NULL &&
                          std::find(std::begin(kKeyIndexes), std::end(kKeyIndexes), name) != std::end(kKeyIndexes);
    const bool ourTable = type == "table" && std::any_of(std::begin(kTables), std::end(kTables), [&](const auto& t) {
                            return name == t.name && text(2) == t.sql;
                          });
    if (ourTable) ++tables;
    const bool labelTable = type == "table" && name == kLabelTable.name && text(2) == kLabelTable.sql;
    if (!ourTable && !keyIndex && !labelTable) {
      return Fail(StaError::kUnsupportedContent, detail, "the file holds a " + type + " \"" + name + "\" that is not part of a data file");
    }
  }
  if (rc != SQLITE_DONE) return FromSqlite(rc, db, detail);
  if (tables != 3) return Corrupt(detail, "a table of the data file is missing");
  return StaError::kOk;
}

// Reads the whole contents of an open database, checking every count against the others, and
// when it is first opened its schema.
StaError ReadContents(sqlite3* db, bool checkSchema, Dataset& data, std::vector<std::int64_t>& ids,
                      std::string* detail) {
  data = Dataset{};
  ids.clear();
  {
    Statement header(db, "PRAGMA application_id");
    if (header.PrepareStatus() != SQLITE_OK) return FromSqlite(header.PrepareStatus(), db, detail);
    const int rc = sqlite3_step(header.get());
    if (rc != SQLITE_ROW) return FromSqlite(rc, db, detail);
    if (sqlite3_column_int(header.get(), 0) != kSqliteApplicationId) {
      return Fail(StaError::kNotDataFile, detail, "not a data file of this program");
    }
  }
  {
    Statement version(db, "PRAGMA user_version");
    if (version.PrepareStatus() != SQLITE_OK || sqlite3_step(version.get()) != SQLITE_ROW) {
      return FromSqlite(sqlite3_errcode(db), db, detail);
    }
    if (sqlite3_column_int(version.get(), 0) != kSqliteSchemaVersion) {
      return Fail(StaError::kUnsupportedVersion, detail, "format version " + std::to_string(sqlite3_column_int(version.get(), 0)));
    }
  }
  if (checkSchema) {
    if (const StaError error = CheckSchema(db, detail); error != StaError::kOk) return error;
  }
  {
    Statement dataset(db, "SELECT case_count, chunk_cases FROM dataset WHERE id = 1");
    if (dataset.PrepareStatus() != SQLITE_OK) return FromSqlite(dataset.PrepareStatus(), db, detail);
    if (const int rc = sqlite3_step(dataset.get()); rc != SQLITE_ROW) {
      return rc == SQLITE_DONE ? Corrupt(detail, "the dataset row is missing") : FromSqlite(rc, db, detail);
    }
    const std::int64_t cases = sqlite3_column_int64(dataset.get(), 0);
    if (cases < 0 || cases > kStaMaxCases) return Corrupt(detail, "the case count is out of range");
    if (sqlite3_column_int64(dataset.get(), 1) != kChunkCases) return Corrupt(detail, "unknown chunk size");
    data.caseCount = static_cast<std::int32_t>(cases);
  }
  // Room is made for the cases before their blocks are read, so the count must be one the file
  // can hold: every cell takes at least four bytes (a text's length), a number eight.
  std::int64_t fileBytes = 0;
  {
    Statement size(db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    if (size.PrepareStatus() != SQLITE_OK || sqlite3_step(size.get()) != SQLITE_ROW) {
      return FromSqlite(sqlite3_errcode(db), db, detail);
    }
    fileBytes = sqlite3_column_int64(size.get(), 0);
  }
  std::unordered_map<std::int64_t, std::size_t> columnOfId;
  {
    Statement variables(db, "SELECT id, position, name, kind FROM variable ORDER BY position");
    if (variables.PrepareStatus() != SQLITE_OK) return FromSqlite(variables.PrepareStatus(), db, detail);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(variables.get())) == SQLITE_ROW) {
      sqlite3_stmt* row = variables.get();
      if (data.columns.size() == std::size_t(kStaMaxVars)) return Corrupt(detail, "too many variables");
      if (sqlite3_column_int64(row, 1) != std::int64_t(data.columns.size()) + 1) {
        return Corrupt(detail, "variable positions are not 1, 2, 3, ...");
      }
      if (sqlite3_column_type(row, 2) != SQLITE_TEXT) return Corrupt(detail, "a variable name is not text");
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
      const std::string_view nameView(name != nullptr ? name : "", std::size_t(sqlite3_column_bytes(row, 2)));
      const std::int64_t kind = sqlite3_column_int64(row, 3);
      if (!IsValidName(nameView)) {
        return Corrupt(detail, "a variable name is not valid");
      }
      if (kind != 0 && kind != 1) return Corrupt(detail, "unknown variable kind");
      if ((std::int64_t(data.columns.size()) + 1) * data.caseCount * 4 > fileBytes) {
        return Corrupt(detail, "more cases than the file can hold");
      }
      Column column;
      column.name = std::string(nameView);
      column.kind = kind == 0 ? ColumnKind::Number : ColumnKind::Text;
      if (column.kind == ColumnKind::Number) {
        column.numbers.reserve(std::size_t(data.caseCount));
      } else {
        column.texts.reserve(std::size_t(data.caseCount));
      }
      if (!columnOfId.emplace(sqlite3_column_int64(row, 0), data.columns.size()).second) {
        return Corrupt(detail, "duplicate variable id");
      }
      ids.push_back(sqlite3_column_int64(row, 0));
      data.columns.push_back(std::move(column));
    }
    if (rc != SQLITE_DONE) return FromSqlite(rc, db, detail);
  }
  {
    const std::int32_t chunkCount = ChunkCount(data.caseCount);
    std::vector<std::int32_t> nextChunk(data.columns.size(), 0);
    Statement chunks(db, "SELECT variable, chunk, data FROM chunk ORDER BY variable, chunk");
    if (chunks.PrepareStatus() != SQLITE_OK) return FromSqlite(chunks.PrepareStatus(), db, detail);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(chunks.get())) == SQLITE_ROW) {
      sqlite3_stmt* row = chunks.get();
      const auto found = columnOfId.find(sqlite3_column_int64(row, 0));
      if (found == columnOfId.end()) return Corrupt(detail, "a block belongs to no variable");
      const std::size_t c = found->second;
      if (sqlite3_column_int64(row, 1) != nextChunk[c] || nextChunk[c] >= chunkCount) {
        return Corrupt(detail, "a block of cases is missing or out of place");
      }
      const std::int32_t first = nextChunk[c] * kChunkCases;
      const std::int32_t count = std::min(kChunkCases, data.caseCount - first);
      if (sqlite3_column_type(row, 2) != SQLITE_BLOB) return Corrupt(detail, "a block is not binary");
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, 2));
      const auto size = std::size_t(sqlite3_column_bytes(row, 2));
      if (!DecodeChunk(bytes, size, count, data.columns[c]))
        return Corrupt(detail, "a block has the wrong size");
      ++nextChunk[c];
    }
    if (rc != SQLITE_DONE) return FromSqlite(rc, db, detail);
    if (std::any_of(nextChunk.begin(), nextChunk.end(), [&](std::int32_t n) { return n != chunkCount; })) {
      return Corrupt(detail, "a block of cases is missing");
    }
  }
  // The optional file label, in a table of its own that only a labelled file has.
  Statement label(db, "SELECT text FROM label WHERE id = 1");
  if (label.PrepareStatus() == SQLITE_OK) {
    const int rc = sqlite3_step(label.get());
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(label.get(), 0));
      if (text != nullptr) data.fileLabel = text;
    } else if (rc != SQLITE_DONE) {
      return FromSqlite(rc, db, detail);
    }
  }
  return StaError::kOk;
}

// The engine's settings for a file held by one writer: an exclusive lock kept from the first
// transaction to the close, full synchronisation and no memory mapping, so that another program
// shortening the file cannot take the process down.
StaError ConfigureWriter(sqlite3* db, std::string* detail) {
  const char* settings =
      "PRAGMA locking_mode=EXCLUSIVE; PRAGMA mmap_size=0; PRAGMA synchronous=FULL;"
      " PRAGMA cell_size_check=ON;";
  if (const int rc = sqlite3_exec(db, settings, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    return FromSqlite(rc, db, detail);
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    return Fail(StaError::kNoPermission, detail, "the file cannot be written");
  }
  return StaError::kOk;
}

sqlite3* OpenConnection(const std::string& path, int flags, int& rc) {
  sqlite3* db = nullptr;
  rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (db != nullptr) {
    sqlite3_busy_timeout(db, 0);
    // What a file carries beyond our tables never runs, whatever the schema check lets through.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  return db;
}

// Removes what the engine keeps beside a file of ours that nobody has open.
void RemoveEngineFiles(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) RemoveFile(path + suffix);
}

}  // namespace

SqliteStore::SqliteStore(std::string path, sqlite3* db, Access access)
    : path_(std::move(path)), db_(db), access_(access) {}

SqliteStore::~SqliteStore() { Close(nullptr); }

StaError SqliteStore::Exec(const char* sql, std::string* detail) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? StaError::kOk : FromSqlite(rc, db_, detail);
}

StaError SqliteStore::Open(const std::string& path, Access access, std::unique_ptr<SqliteStore>& store,
                           Dataset& data, std::vector<std::int64_t>& ids, std::string* detail) {
  if (const StaError error = CheckPath(path, true, detail); error != StaError::kOk) return error;
  // A writer killed in the middle of a change leaves the engine's journal or log beside the file,
  // and undoing or folding it in writes the file. A reader that may write the file does that as a
  // writer would, and leaves nothing beside the file at the close; on a read-only medium it
  // cannot be done, and is told so.
  const bool interrupted = ::access((path + "-journal").c_str(), F_OK) == 0 ||
                           ::access((path + "-wal").c_str(), F_OK) == 0;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const bool writable =
      ::access(path.c_str(), W_OK) == 0 && ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
  const bool writer = access == Access::ReadWrite || (interrupted && writable);
  int claim = -1;
  if (const StaError error = ClaimFile(path, !writer, claim, detail); error != StaError::kOk) return error;
  int rc = SQLITE_OK;
  sqlite3* db = OpenConnection(path, writer ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, rc);
  std::unique_ptr<SqliteStore> opened(new SqliteStore(path, db, access));
  opened->claim_ = claim;
  opened->writer_ = writer;
  const auto read = [&]() -> StaError {
    if (rc != SQLITE_OK) return FromSqlite(rc, db, detail);
    if (writer) {
      if (const StaError error = ConfigureWriter(db, detail); error != StaError::kOk) return error;
    }
    // A reader takes a shared lock for the length of this transaction only; a writer's exclusive
    // lock outlives it. Nothing is written until the first commit, so a file only looked at
    // stays as it was, byte for byte (after the recovery of an interrupted change).
    if (const StaError error = opened->Exec(writer ? "BEGIN EXCLUSIVE" : "BEGIN", detail); error != StaError::kOk)
      return error;
    const StaError error = ReadContents(db, true, data, ids, detail);
    opened->Exec("COMMIT", detail);
    return error;
  };
  if (const StaError error = read(); error != StaError::kOk) {
    if (interrupted && !writer && error != StaError::kNotDataFile) {
      return Fail(StaError::kNoPermission, detail, "a change that a stopped program left unfinished must be undone first, and the file cannot be "
               "written here");
    }
    return error;
  }
  opened->committedCases_ = data.caseCount;
  opened->committedIds_ = ids;
  if (writer) {
    if (const StaError remembered = opened->Remember(detail); remembered != StaError::kOk) return remembered;
  }
  store = std::move(opened);
  return StaError::kOk;
}

StaError SqliteStore::Create(const std::string& path, const Dataset& data,
                             const std::vector<std::int64_t>& ids, std::unique_ptr<SqliteStore>& store,
                             std::string* detail) {
  if (const StaError error = CheckPath(path, false, detail); error != StaError::kOk) return error;
  if (struct stat info {}; ::stat(path.c_str(), &info) != 0) return BuildBeside(path, -1, data, ids, store, detail);
  int claim = -1;
  if (const StaError error = ClaimFile(path, false, claim, detail); error != StaError::kOk) return error;
  int rc = SQLITE_OK;
  sqlite3* db = OpenConnection(path, SQLITE_OPEN_READWRITE, rc);
  std::unique_ptr<SqliteStore> created(new SqliteStore(path, db, Access::ReadWrite));
  created->claim_ = claim;
  if (rc != SQLITE_OK) return FromSqlite(rc, db, detail);
  StaError error = created->BeginNewContents(detail);

  // Whatever the old database held goes, in the same transaction as the new contents arrive.
  std::vector<std::pair<std::string, std::string>> old;
  if (error == StaError::kOk) {
    Statement schema(db,
                     "SELECT type, name FROM sqlite_schema WHERE type IN ('table', 'view')"
                     " AND name NOT LIKE 'sqlite_%'");
    rc = schema.PrepareStatus();
    while (rc == SQLITE_OK && (rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
      old.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0)),
                       reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1)));
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) error = FromSqlite(rc, db, detail);
  }
  if (error == StaError::kNotDataFile || error == StaError::kCorrupt) {
    // Something other than a database is in the way: the new file is built beside it, and our
    // claim on it is kept until the new file takes its place.
    const int foreign = created->claim_;
    created->claim_ = -1;
    created.reset();
    return BuildBeside(path, foreign, data, ids, store, detail);
  }
  if (error != StaError::kOk) return error;
  for (const auto& [type, name] : old) {
    std::string quoted;
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    const std::string drop = (type == "view" ? "DROP VIEW \"" : "DROP TABLE \"") + quoted + "\"";
    if (error = created->Exec(drop.c_str(), detail); error != StaError::kOk) return error;
  }
  if (error = created->WriteNewContents(data, ids, detail); error != StaError::kOk) return error;
  store = std::move(created);
  return StaError::kOk;
}

StaError SqliteStore::BeginNewContents(std::string* detail) {
  if (const StaError error = ConfigureWriter(db_, detail); error != StaError::kOk) return error;
  // Pages of 16 KiB for a new file: a block of cases takes two or three, so a long column is read
  // and written in few calls, while a small design stays under a hundred kilobytes. Pages that
  // fall free (a file replaced by a smaller one) are given back at each commit. An existing
  // database keeps its own settings.
  if (const StaError error = Exec("PRAGMA page_size=16384; PRAGMA auto_vacuum=FULL", detail); error != StaError::kOk)
    return error;
  if (const StaError error = Exec("BEGIN EXCLUSIVE", detail); error != StaError::kOk) return error;
  inTransaction_ = true;
  return StaError::kOk;
}

StaError SqliteStore::WriteNewContents(const Dataset& data, const std::vector<std::int64_t>& ids,
                                       std::string* detail) {
  const std::string header = "PRAGMA application_id=" + std::to_string(kSqliteApplicationId) +
                             "; PRAGMA user_version=" + std::to_string(kSqliteSchemaVersion) + ";";
  if (const StaError error = Exec(header.c_str(), detail); error != StaError::kOk) return error;
  for (const TableDefinition& table : kTables) {
    if (const StaError error = Exec(table.sql, detail); error != StaError::kOk) return error;
  }
  if (const StaError error = WriteAll(data, ids, detail); error != StaError::kOk) return error;
  committedCases_ = data.caseCount;
  committedIds_ = ids;
  return Remember(detail);
}

// A new file is built in a temporary beside the target and takes the target's place at its first
// commit, so that a killed program or a full disk leaves the path as it was: absent, or holding
// the other program's file. Of several processes creating one new path, the one holding the path
// (a lock file beside it, or our claim on the file in the way) gets it.
StaError SqliteStore::BuildBeside(const std::string& target, int foreignClaim, const Dataset& data,
                                  const std::vector<std::int64_t>& ids, std::unique_ptr<SqliteStore>& store,
                                  std::string* detail) {
  std::unique_ptr<SqliteStore> built(new SqliteStore(target, nullptr, Access::ReadWrite));
  built->foreignClaim_ = foreignClaim;
  if (foreignClaim < 0) {
    if (const StaError error = built->hold_.Acquire(target, detail); error != StaError::kOk) return error;
    if (::access(target.c_str(), F_OK) == 0) {
      return Fail(StaError::kLocked, detail, "another program created the file meanwhile");
    }
  }
  RemoveStaleTemporaries(target);
  built->publish_ = std::make_unique<AtomicFile>();
  if (const StaError error = built->publish_->Begin(target, detail); error != StaError::kOk) return error;
  built->path_ = built->publish_->TemporaryPath();
  if (const StaError error = ClaimFile(built->path_, false, built->claim_, detail); error != StaError::kOk)
    return error;
  int rc = SQLITE_OK;
  built->db_ = OpenConnection(built->path_, SQLITE_OPEN_READWRITE, rc);
  if (rc != SQLITE_OK) return FromSqlite(rc, built->db_, detail);
  if (const StaError error = built->BeginNewContents(detail); error != StaError::kOk) return error;
  if (const StaError error = built->WriteNewContents(data, ids, detail); error != StaError::kOk) return error;
  store = std::move(built);
  return StaError::kOk;
}

// The first commit of a file built beside its target has reached the temporary: it takes the
// target's place, and the engine opens it again under its own name, where it looks for its
// journal after a crash.
StaError SqliteStore::Publish(std::string* detail) {
  sqlite3_close_v2(db_);
  db_ = nullptr;
  RemoveEngineFiles(path_);  // a committed journal that exclusive locking leaves behind
  if (foreignClaim_ >= 0 && !NamesFile(publish_->Target(), foreignClaim_)) {
    return Fail(StaError::kFileChanged, detail, "another program replaced or removed the file in the way");
  }
  const std::string target = publish_->Target();
  const bool inTheWay = foreignClaim_ >= 0;
#ifdef _WIN32
  // Windows renames no file that is open: the claims on the temporary and on the file in the way
  // are given up for the rename, and the new file is claimed again under its name.
  ::close(claim_);
  claim_ = -1;
  if (inTheWay) ::close(foreignClaim_);
  foreignClaim_ = -1;
#endif
  if (const StaError error = publish_->Commit(detail, nullptr, !inTheWay); error != StaError::kOk)
    return error;
  publish_.reset();
  path_ = target;
#ifdef _WIN32
  if (const StaError error = ClaimFile(path_, false, claim_, detail); error != StaError::kOk) return error;
#endif
  hold_.Release();
  if (foreignClaim_ >= 0) ::close(foreignClaim_);
  foreignClaim_ = -1;
  int rc = SQLITE_OK;
  db_ = OpenConnection(path_, SQLITE_OPEN_READWRITE, rc);
  if (rc != SQLITE_OK) return FromSqlite(rc, db_, detail);
  if (const StaError error = ConfigureWriter(db_, detail); error != StaError::kOk) return error;
  // Read once under the new connection and its lock, as an opened file is: what the engine keeps
  // of it is what a reload finds after another program damaged the file.
  Dataset read;
  std::vector<std::int64_t> ids;
  if (const StaError error = Exec("BEGIN EXCLUSIVE", detail); error != StaError::kOk) return error;
  const StaError error = ReadContents(db_, false, read, ids, detail);
  Exec("COMMIT", detail);
  if (error != StaError::kOk) return error;
  return Remember(detail);
}

StaError SqliteStore::WriteAll(const Dataset& data, const std::vector<std::int64_t>& ids,
                               std::string* detail) {
  Statement dataset(db_, "INSERT OR REPLACE INTO dataset (id, case_count, chunk_cases) VALUES (1, ?, ?)");
  sqlite3_bind_int64(dataset.get(), 1, data.caseCount);
  sqlite3_bind_int64(dataset.get(), 2, kChunkCases);
  if (const int rc = sqlite3_step(dataset.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
  if (const StaError error = WriteVariables(data, ids, detail); error != StaError::kOk) return error;
  for (std::size_t c = 0; c < data.columns.size(); ++c) {
    const StaError error =
        WriteChunks(data.columns[c], ids[c], data.caseCount, 0, ChunkCount(data.caseCount) - 1, detail);
    if (error != StaError::kOk) return error;
  }
  return StaError::kOk;
}

StaError SqliteStore::WriteVariables(const Dataset& data, const std::vector<std::int64_t>& ids,
                                     std::string* detail) {
  if (const StaError error = Exec("DELETE FROM variable", detail); error != StaError::kOk) return error;
  Statement insert(db_, "INSERT INTO variable (id, position, name, kind) VALUES (?, ?, ?, ?)");
  if (insert.PrepareStatus() != SQLITE_OK) return FromSqlite(insert.PrepareStatus(), db_, detail);
  for (std::size_t c = 0; c < data.columns.size(); ++c) {
    const Column& column = data.columns[c];
    sqlite3_bind_int64(insert.get(), 1, ids[c]);
    sqlite3_bind_int64(insert.get(), 2, std::int64_t(c) + 1);
    sqlite3_bind_text(insert.get(), 3, column.name.data(), int(column.name.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert.get(), 4, column.kind == ColumnKind::Number ? 0 : 1);
    if (const int rc = sqlite3_step(insert.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
    sqlite3_reset(insert.get());
  }
  return Exec("DELETE FROM chunk WHERE variable NOT IN (SELECT id FROM variable)", detail);
}

StaError SqliteStore::WriteChunks(const Column& column, std::int64_t id, std::int32_t caseCount,
                                  std::int32_t firstChunk, std::int32_t lastChunk, std::string* detail) {
  Statement insert(db_, "INSERT OR REPLACE INTO chunk (variable, chunk, data) VALUES (?, ?, ?)");
  if (insert.PrepareStatus() != SQLITE_OK) return FromSqlite(insert.PrepareStatus(), db_, detail);
  for (std::int32_t k = firstChunk; k <= lastChunk; ++k) {
    const std::int32_t first = k * kChunkCases;
    EncodeChunk(column, first, std::min(kChunkCases, caseCount - first), buffer_);
    sqlite3_bind_int64(insert.get(), 1, id);
    sqlite3_bind_int64(insert.get(), 2, k);
    sqlite3_bind_blob64(insert.get(), 3, buffer_.data(), buffer_.size(), SQLITE_STATIC);
    if (const int rc = sqlite3_step(insert.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
    sqlite3_reset(insert.get());
  }
  return StaError::kOk;
}

StaError SqliteStore::Commit(const Dataset& data, const Changes& changes, std::string* detail) {
  if (db_ == nullptr) return StaError::kBadHandle;
  if (access_ == Access::ReadOnly) {
    return Fail(StaError::kNoPermission, detail, "opened for reading only");
  }
  if (const StaError error = CheckUnchanged(path_, identity_, detail); error != StaError::kOk) return error;

  // Which blocks of which columns to write: the changed ones, every block of a new column, and
  // the blocks from the old or new last case on when the case count changed.
  struct Blocks {
    std::size_t column;
    std::int32_t first;
    std::int32_t last;
  };
  std::vector<std::int64_t> ids(data.columns.size());
  for (std::size_t c = 0; c < ids.size(); ++c) {
    ids[c] = c < changes.columns.size() ? changes.columns[c].id : committedIds_.at(c);
  }
  const std::int32_t chunkCount = ChunkCount(data.caseCount);
  std::vector<Blocks> plan;
  std::int64_t bytes = 0;
  for (std::size_t c = 0; c < data.columns.size() && chunkCount > 0; ++c) {
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    std::int32_t last = -1;
    if (std::find(committedIds_.begin(), committedIds_.end(), ids[c]) == committedIds_.end()) {
      first = 0, last = chunkCount - 1;
    }
    if (c < changes.columns.size() && changes.columns[c].dirtyFirst >= 0 &&
        changes.columns[c].dirtyFirst < data.caseCount) {
      first = std::min(first, changes.columns[c].dirtyFirst / kChunkCases);
      last = std::max(last, std::min(changes.columns[c].dirtyLast, data.caseCount - 1) / kChunkCases);
    }
    if (data.caseCount != committedCases_) {
      first = std::min(first, std::max(0, std::min(committedCases_, data.caseCount) - 1) / kChunkCases);
      last = chunkCount - 1;
    }
    if (first <= last) {
      plan.push_back({c, first, last});
      bytes += std::int64_t(last - first + 1) * kChunkCases * 8;
    }
  }

  const auto work = [&]() -> StaError {
    if (!inTransaction_) {
      // Small changes go through a write-ahead log: one append and one synchronisation each. A
      // large one (a series run) goes through the rollback journal, which holds only the few
      // pages it overwrites, so that its blocks are written once rather than to the log and
      // again into the file.
      const bool large = bytes >= kLargeChangeBytes;
      if (large == writeAheadLog_) {
        const char* mode = large ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL";
        if (const StaError error = Exec(mode, detail); error != StaError::kOk) return error;
        writeAheadLog_ = !large;
      }
      if (const StaError error = Exec("BEGIN IMMEDIATE", detail); error != StaError::kOk) return error;
      inTransaction_ = true;
    }
    if (changes.variables) {
      if (const StaError error = WriteVariables(data, ids, detail); error != StaError::kOk) return error;
    }
    if (changes.label) {
      // The engine keeps the statement without "IF NOT EXISTS": as kLabelTable says.
      const std::string create = "CREATE TABLE IF NOT EXISTS" + std::string(kLabelTable.sql).substr(12);
      if (const StaError error = Exec(create.c_str(), detail); error != StaError::kOk) return error;
      Statement write(db_, "INSERT OR REPLACE INTO label (id, text) VALUES (1, ?)");
      sqlite3_bind_text(write.get(), 1, data.fileLabel.data(), static_cast<int>(data.fileLabel.size()), SQLITE_STATIC);
      if (const int rc = sqlite3_step(write.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
    }
    if (data.caseCount != committedCases_) {
      Statement update(db_, "UPDATE dataset SET case_count = ? WHERE id = 1");
      sqlite3_bind_int64(update.get(), 1, data.caseCount);
      if (const int rc = sqlite3_step(update.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
      if (data.caseCount < committedCases_) {
        Statement remove(db_, "DELETE FROM chunk WHERE chunk >= ?");
        sqlite3_bind_int64(remove.get(), 1, chunkCount);
        if (const int rc = sqlite3_step(remove.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
      }
    }
    for (const Blocks& blocks : plan) {
      const StaError error = WriteChunks(data.columns[blocks.column], ids[blocks.column], data.caseCount,
                                         blocks.first, blocks.last, detail);
      if (error != StaError::kOk) return error;
    }
    if (writeAheadLog_) {
      if (const StaError error = ReserveRoom(detail); error != StaError::kOk) return error;
    }
    if (const StaError error = Exec("COMMIT", detail); error != StaError::kOk) return error;
    inTransaction_ = false;
    committedCases_ = data.caseCount;
    committedIds_ = std::move(ids);
    return StaError::kOk;
  };
  const StaError error = work();
  if (error != StaError::kOk) {
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    return error;
  }
  if (publish_) return Publish(detail);
  return Remember(detail);
}

StaError SqliteStore::Load(Dataset& data, std::vector<std::int64_t>& ids, std::string* detail) {
  if (db_ == nullptr) return StaError::kBadHandle;
  const StaError error = ReadContents(db_, false, data, ids, detail);
  if (error == StaError::kOk) {
    committedCases_ = data.caseCount;
    committedIds_ = ids;
  }
  return error;
}

StaError SqliteStore::Close(std::string* detail) {
  if (publish_) {
    // Never committed: the temporary goes, and the path stays as it was.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    RemoveEngineFiles(path_);
    publish_.reset();
  }
  hold_.Release();
  if (foreignClaim_ >= 0) ::close(foreignClaim_);
  foreignClaim_ = -1;
  if (db_ == nullptr) {
    if (claim_ >= 0) ::close(claim_);
    claim_ = -1;
    return StaError::kOk;
  }
  StaError error = StaError::kOk;
  if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (writer_) {
    // Back to a plain rollback-journal file: the log is folded in and removed, and the closed
    // file can be read from read-only media.
    error = Exec("PRAGMA locking_mode=NORMAL; PRAGMA journal_mode=DELETE;", detail);
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
  // Exclusive locking keeps a spent journal beside the file; once the log is folded in, nothing
  // beside the file holds anything. A log that could not be folded in holds committed data.
  if (writer_ && error == StaError::kOk) RemoveFile(path_ + "-journal");
  if (claim_ >= 0) ::close(claim_);  // lets go of the claim
  claim_ = -1;
  return error;
}

// A commit through the write-ahead log reaches the file itself only when the log is folded back
// in, at the latest when the file is closed; by then a full disk could no longer refuse it. So
// the room the file will take is made before the commit, and a full disk refuses that instead.
StaError SqliteStore::ReserveRoom(std::string* detail) {
  Statement size(db_, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
  if (size.PrepareStatus() != SQLITE_OK) return FromSqlite(size.PrepareStatus(), db_, detail);
  if (const int rc = sqlite3_step(size.get()); rc != SQLITE_ROW) return FromSqlite(rc, db_, detail);
  const auto bytes = static_cast<off_t>(sqlite3_column_int64(size.get(), 0));
  struct stat info {};
  if (::fstat(claim_, &info) != 0) return FailErrno(errno, detail, "cannot measure the file");
  if (info.st_size >= bytes) return StaError::kOk;
  const int error = ::posix_fallocate(claim_, info.st_size, bytes - info.st_size);
  // The file's new length is ours, also when only part of the room was found.
  const StaError remembered = Remember(detail);
  if (error != 0) return FailErrno(error, detail, "no room for the file to grow");
  return remembered;
}

StaError SqliteStore::Remember(std::string* detail) {
  if (IdentityOfPath(path_, identity_, detail) != StaError::kOk) return StaError::kFileChanged;
  return StaError::kOk;
}

}  // namespace meresszim::statfile
