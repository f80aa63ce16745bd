// Opening, committing, reloading and closing a data file; creating one is in
// sqlite_store_create.cpp. See sqlite_store.h.
#include "statfile/sqlite_store.h"

#include "statfile/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "statfile/formats.h"
#include "statfile/sqlite_chunks.h"
#include "statfile/sqlite_engine.h"
#include "statfile/sqlite_schema.h"

namespace meresszim::statfile {
namespace {

constexpr std::int64_t kLargeChangeBytes = 4 << 20;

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
  const bool interrupted = AccessPath(path + "-journal", F_OK) == 0 ||
                           AccessPath(path + "-wal", F_OK) == 0;
  const bool writable = AccessPath(path, W_OK) == 0 && AccessPath(FolderOf(path), W_OK) == 0;
  const bool writer = access == Access::ReadWrite || (interrupted && writable);
  int claim = -1;
  if (const StaError error = ClaimFile(path, !writer, claim, detail); error != StaError::kOk) return error;
  Reached(WriteStep::kClaimTaken);
  // The lock file that held the path while the file was new, left by a creator killed just after
  // it put the file in place.
  RemoveStaleLock(path);
  // A reader of a file in write-ahead-log mode (another program's doing) with no log to fold in
  // would make the engine create the log and its shared memory beside the file, and leave them:
  // it reads the file as it stands instead, under our claim.
  const bool unshared = !writer && !interrupted && InWriteAheadLogMode(path);
  int rc = SQLITE_OK;
  sqlite3* db = OpenConnection(path, writer ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, rc, unshared);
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
  // A block that is there is updated where it stands: a replacement would delete the row and add
  // it anew at the table's end, and touch the key's index too, writing three pages for one. A
  // single measurement then writes one page for each variable's last block and one for the case
  // count.
  Statement insert(db_,
                   "INSERT INTO chunk (variable, chunk, data) VALUES (?, ?, ?)"
                   " ON CONFLICT (variable, chunk) DO UPDATE SET data = excluded.data");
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
    Reached(WriteStep::kChangeWritten);
    if (writeAheadLog_) {
      if (const StaError error = ReserveRoom(detail); error != StaError::kOk) return error;
      Reached(WriteStep::kRoomReserved);
    }
    if (const StaError error = Exec("COMMIT", detail); error != StaError::kOk) return error;
    Reached(WriteStep::kCommitted);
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
    if (error == StaError::kOk) Reached(WriteStep::kLogFoldedIn);
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (writer_) Reached(WriteStep::kEngineClosed);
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
