// Creating a data file: over an old database of ours in one transaction, or built in a
// temporary beside the path (a new path, or another program's file in the way) and put in the
// path's place at the first commit. See sqlite_store.h.
#include "statfile/sqlite_store.h"

#include "statfile/system_calls.h"

#include <cerrno>

#include "statfile/formats.h"
#include "statfile/names.h"
#include "statfile/sqlite_engine.h"
#include "statfile/sqlite_schema.h"

namespace meresszim::statfile {

StaError SqliteStore::Create(const std::string& path, const Dataset& data,
                             const std::vector<std::int64_t>& ids, std::unique_ptr<SqliteStore>& store,
                             std::string* detail) {
  if (const StaError error = CheckPath(path, false, detail); error != StaError::kOk) return error;
  if (struct stat info {}; StatPath(path, info) != 0) return BuildBeside(path, -1, data, ids, store, detail);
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
  // The label of what the file is made from (a converted SPSS or Stata file's, say), which the
  // format holds up to 255 bytes of: a longer one is refused rather than cut.
  if (!IsValidName(data.fileLabel)) {
    return Fail(StaError::kUnsupportedContent, detail, "a file label longer than 255 bytes");
  }
  if (!data.fileLabel.empty()) {
    if (const StaError error = Exec(kLabelTable.sql, detail); error != StaError::kOk) return error;
    Statement write(db_, "INSERT INTO label (id, text) VALUES (1, ?)");
    sqlite3_bind_text(write.get(), 1, data.fileLabel.data(), static_cast<int>(data.fileLabel.size()), SQLITE_STATIC);
    if (const int rc = sqlite3_step(write.get()); rc != SQLITE_DONE) return FromSqlite(rc, db_, detail);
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
    // Whoever made it (another creator of ours that won the path, or another program) got there
    // first; the detail does not guess which.
    if (AccessPath(target, F_OK) == 0) return Fail(StaError::kLocked, detail, "the file was created meanwhile");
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
  // The file in the way is replaced only while it is still the one we claimed, as it is now.
  FileIdentity claimed;
  if (inTheWay && !IdentityOfFd(foreignClaim_, claimed)) return FailErrno(errno, detail, target);
#ifdef _WIN32
  // Windows renames no file that is open: the claims on the temporary and on the file in the way
  // are given up for the rename, and the new file is claimed again under its name.
  ::close(claim_);
  claim_ = -1;
  if (inTheWay) ::close(foreignClaim_);
  foreignClaim_ = -1;
#endif
  const CommitRule rule = inTheWay ? CommitRule::Over(claimed) : CommitRule::IfAbsent();
  if (const StaError error = publish_->Commit(detail, nullptr, rule); error != StaError::kOk)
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

}  // namespace meresszim::statfile
