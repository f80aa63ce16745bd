// The database engine as the store of the program's own data files uses it: prepared
// statements, the engine's result codes as statuses, and connections set up for one writer.
// Private to the store (sqlite_store.cpp, sqlite_store_create.cpp, sqlite_schema.cpp).
#pragma once

#include <sqlite3.h>

#include <string>

#include "statfile/status.h"

namespace meresszim::statfile {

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

// The status for the engine's result code `rc`, with the engine's words for it as the detail
// where they say more than the status.
StaError FromSqlite(int rc, sqlite3* db, std::string* detail);

// Checks the path before the engine sees it, so that a missing file or folder, or one the user
// may not open, is told as such rather than as the engine's "unable to open".
StaError CheckPath(const std::string& path, bool mustExist, std::string* detail);

// The engine's settings for a file held by one writer: an exclusive lock kept from the first
// transaction to the close, full synchronisation and no memory mapping, so that another program
// shortening the file cannot take the process down.
StaError ConfigureWriter(sqlite3* db, std::string* detail);

// A connection to the database at `path`, with nothing a file carries beyond our tables allowed
// to run; `rc` receives the engine's result. The caller closes it, also when `rc` is an error.
// An `unshared` connection (read-only) takes no locks and keeps nothing beside the file: for
// reading a file in write-ahead-log mode, held by our claim, without leaving the engine's log
// and shared memory beside it.
sqlite3* OpenConnection(const std::string& path, int flags, int& rc, bool unshared = false);

// Whether the file at `path` is a database in write-ahead-log mode (its header says so), as
// another program may have left one of our files.
bool InWriteAheadLogMode(const std::string& path);

// Removes what the engine keeps beside a file of ours that nobody has open.
void RemoveEngineFiles(const std::string& path);

}  // namespace meresszim::statfile
