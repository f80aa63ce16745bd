// The layout of the program's own data file (docs/statfile-format.md): the values in its
// header, its tables, and the reading of its whole contents with every count checked against
// the others. Private to the store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile {

inline constexpr std::int32_t kSqliteApplicationId = 0x4D53494D;  // "MSIM"
inline constexpr std::int32_t kSqliteSchemaVersion = 1;

// The schema of a data file, table by table; docs/statfile-format.md describes it. The engine
// keeps each statement as written, which is how the reader knows the tables for ours.
struct TableDefinition {
  const char* name;
  const char* sql;
};
inline constexpr TableDefinition kTables[] = {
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
inline constexpr TableDefinition kLabelTable = {
    "label", "CREATE TABLE label (id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT NOT NULL)"};

// Reads the whole contents of an open database, checking every count against the others, and
// when it is first opened its schema.
StaError ReadContents(sqlite3* db, bool checkSchema, Dataset& data, std::vector<std::int64_t>& ids,
                      std::string* detail);

}  // namespace meresszim::statfile
