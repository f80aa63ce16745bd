// Reading a data file's contents and checking its schema; see sqlite_schema.h.
#include "statfile/sqlite_schema.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "statfile/formats.h"
#include "statfile/names.h"
#include "statfile/sqlite_chunks.h"
#include "statfile/sqlite_engine.h"

namespace meresszim::statfile {
namespace {

// The indexes the engine makes for the keys of those tables.
constexpr const char* kKeyIndexes[] = {"sqlite_autoindex_variable_1", "sqlite_autoindex_chunk_1"};

StaError Corrupt(std::string* detail, const char* what) { return Fail(StaError::kCorrupt, detail, what); }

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

}  // namespace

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
  std::unordered_set<std::string> names;  // in ASCII lower case, as names are compared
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
      // The library never writes two variables of one name (nor does SPSS or Stata read them):
      // a file that has them was made elsewhere, and which of them a name means is unknowable.
      if (!names.insert(FoldedName(nameView)).second) {
        return Fail(StaError::kUnsupportedContent, detail, "two variables are named \"" + std::string(nameView) + "\"");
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
      // Stored as the format says, or the file is damaged: read leniently, a label would be
      // written back in another form than it came in.
      const bool text = sqlite3_column_type(label.get(), 0) == SQLITE_TEXT;  // asked before any conversion
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(label.get(), 0));
      const std::string_view labelText(bytes != nullptr ? bytes : "", std::size_t(sqlite3_column_bytes(label.get(), 0)));
      if (!text || !IsValidName(labelText)) {
        return Corrupt(detail, "the file label is not UTF-8 text of at most 255 bytes");
      }
      data.fileLabel = std::string(labelText);
    } else if (rc != SQLITE_DONE) {
      return FromSqlite(rc, db, detail);
    }
  }
  return StaError::kOk;
}

}  // namespace meresszim::statfile
