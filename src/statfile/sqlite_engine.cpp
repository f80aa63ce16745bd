// The engine's statuses and connections; see sqlite_engine.h.
#include "statfile/sqlite_engine.h"

#include "statfile/system_calls.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "statfile/formats.h"

namespace meresszim::statfile {
namespace {

// The status for the engine's result code `rc`; clears `words` where the engine's words would
// only repeat it.
StaError StatusOfSqlite(int rc, sqlite3* db, std::string& words) {
  if (rc == SQLITE_READONLY_DBMOVED) return StaError::kFileChanged;
  const int systemError = db != nullptr ? ErrnoOfSystemError(sqlite3_system_errno(db)) : 0;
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
      if (systemError == EBUSY) {  // Windows: another program has the file open without sharing it
        words.clear();
        return StaError::kLocked;
      }
      if (systemError == EACCES || systemError == EPERM || systemError == EROFS)
        return StaError::kNoPermission;
      if (systemError == ENOENT) return StaError::kNotFound;
      return StaError::kIo;
    default:
      return StaError::kIo;
  }
}

// The engine names its journal and log after the file they belong to, so beside a temporary
// they start with a dot too. Where that does not hide them, the engine opens its files through a
// file system of ours: its default one, but hiding each file it opens under such a name.
sqlite3_vfs* engineDefault = nullptr;

int OpenHiding(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = engineDefault->xOpen(engineDefault, name, file, flags, outFlags);
  if (rc == SQLITE_OK && name != nullptr && (flags & SQLITE_OPEN_DELETEONCLOSE) == 0) HideIfDotNamed(name);
  return rc;
}

// The name of the file system the engine opens our files through: its default one where a
// leading dot hides a file.
const char* EngineFileSystem() {
  if constexpr (kDotNamesHidden) {
    return nullptr;
  } else {
    static sqlite3_vfs hiding = [] {
      engineDefault = sqlite3_vfs_find(nullptr);
      sqlite3_vfs vfs = *engineDefault;  // the same calls with the same data, but for the open
      vfs.pNext = nullptr;
      vfs.zName = "meresszim-hiding";
      vfs.xOpen = OpenHiding;
      return vfs;
    }();
    static const int registered = sqlite3_vfs_register(&hiding, 0);
    return registered == SQLITE_OK ? hiding.zName : nullptr;
  }
}

}  // namespace

StaError FromSqlite(int rc, sqlite3* db, std::string* detail) {
  std::string words = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const StaError error = StatusOfSqlite(rc, db, words);
  return Fail(error, detail, std::move(words));
}

StaError CheckPath(const std::string& path, bool mustExist, std::string* detail) {
  struct stat info {};
  if (StatPath(path, info) != 0) {
    const int error = errno;
    if (error == ENOENT && !mustExist) {
      if (StatPath(FolderOf(path), info) == 0) return StaError::kOk;
    }
    return Fail(StaErrorOfErrno(error), detail, error == ENOENT ? std::string() : std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    return Fail(StaError::kNotDataFile, detail, "not a regular file");
  }
  return StaError::kOk;
}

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

sqlite3* OpenConnection(const std::string& path, int flags, int& rc, bool unshared) {
  sqlite3* db = nullptr;
  std::string name = path;
  if (unshared) {
    // As a URI, in which every byte but the plainest is escaped.
    name = "file:";
    for (const char c : path) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) != 0 || c == '/' || c == '.' || c == '-' || c == '_') {
        name += c;
      } else {
        constexpr char kHex[] = "0123456789ABCDEF";
        name += {'%', kHex[byte >> 4], kHex[byte & 15]};
      }
    }
    name += "?immutable=1";
    flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  }
  rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
                       EngineFileSystem());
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

bool InWriteAheadLogMode(const std::string& path) {
  const int fd = OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The header's "file format write version" and "read version": 2 in write-ahead-log mode.
  unsigned char versions[2] = {};
  const bool wal = ::pread(fd, versions, 2, 18) == 2 && versions[0] == 2 && versions[1] == 2;
  ::close(fd);
  return wal;
}

void RemoveEngineFiles(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) RemoveFile(path + suffix);
}

}  // namespace meresszim::statfile
