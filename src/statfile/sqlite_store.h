// The program's own data files (.sta): one SQLite database each, laid out as described in
// docs/statfile-format.md. The database is held with an exclusive lock from opening to closing;
// commits go through a write-ahead log with full synchronisation, so a committed change
// survives a killed program and a power loss, and the engine's recovery undoes a half-written
// one at the next open. A closed file is a plain rollback-journal database again.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statfile/atomic_file.h"
#include "statfile/file_hold.h"
#include "statfile/store.h"

namespace meresszim::statfile {

class SqliteStore final : public Store {
 public:
  // Opens an existing data file and reads its contents.
  static StaError Open(const std::string& path, Access access, std::unique_ptr<SqliteStore>& store,
                       Dataset& data, std::vector<std::int64_t>& ids, std::string* detail);

  // Takes `path` for a new file of contents `data`, replacing whatever is there. The new contents
  // are written but not committed: they reach the file with the first Commit, together with the
  // changes made up to then, so a program killed before that leaves the old file (or, for a new
  // path, no file).
  static StaError Create(const std::string& path, const Dataset& data, const std::vector<std::int64_t>& ids,
                         std::unique_ptr<SqliteStore>& store, std::string* detail);

  ~SqliteStore() override;

  StaError Commit(const Dataset& data, const Changes& changes, std::string* detail) override;
  StaError Load(Dataset& data, std::vector<std::int64_t>& ids, std::string* detail) override;
  StaError Close(std::string* detail) override;

 private:
  SqliteStore(std::string path, sqlite3* db, Access access);
  static StaError BuildBeside(const std::string& target, int foreignClaim, const Dataset& data,
                              const std::vector<std::int64_t>& ids, std::unique_ptr<SqliteStore>& store,
                              std::string* detail);
  StaError BeginNewContents(std::string* detail);
  StaError WriteNewContents(const Dataset& data, const std::vector<std::int64_t>& ids, std::string* detail);
  StaError Publish(std::string* detail);

  StaError Exec(const char* sql, std::string* detail);
  StaError WriteAll(const Dataset& data, const std::vector<std::int64_t>& ids, std::string* detail);
  StaError WriteVariables(const Dataset& data, const std::vector<std::int64_t>& ids, std::string* detail);
  StaError WriteChunks(const Column& column, std::int64_t id, std::int32_t caseCount, std::int32_t firstChunk,
                       std::int32_t lastChunk, std::string* detail);
  StaError Remember(std::string* detail);
  StaError ReserveRoom(std::string* detail);

  std::string path_;
  sqlite3* db_ = nullptr;
  Access access_;
  int claim_ = -1;  // descriptor holding our claim on the file
  // A new file built beside its target until its first commit: the temporary (path_ meanwhile),
  // the hold on a new path, or our claim on the other program's file in the way.
  std::unique_ptr<AtomicFile> publish_;
  FileHold hold_;
  int foreignClaim_ = -1;
  bool writer_ = true;  // holds the file exclusively, and tidies up at the close
  bool inTransaction_ = false;
  bool writeAheadLog_ = false;
  std::int32_t committedCases_ = 0;
  std::vector<std::int64_t> committedIds_;
  FileIdentity identity_;  // of the file as we last wrote or read it
  std::vector<unsigned char> buffer_;
};

}  // namespace meresszim::statfile
