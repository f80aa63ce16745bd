// Which file a path names, and whether another program has touched it since we last read or
// wrote it: the one check behind every kFileChanged of the library, for the program's own data
// files and the exchange formats alike.
#pragma once

#include "statfile/system_calls.h"

#include <string>

#include "statfile/status.h"

namespace meresszim::statfile {

// A file as it was after we last wrote or read it: its device and number, size and modification
// time. A different key (or no file) at the path later means another program replaced or removed
// it; a different size or time, that another program wrote to it.
struct FileIdentity {
  FileKey key;
  off_t size = 0;
  long long modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open on `fd`; false (errno set) when it cannot be seen.
bool IdentityOfFd(int fd, FileIdentity& identity);

// The identity of the file at `path` now; kNotFound, kNoPermission or kIo when it cannot be seen.
StaError IdentityOfPath(const std::string& path, FileIdentity& identity, std::string* detail);

// kFileChanged, with how it changed, unless `path` still names the file of `identity` unaltered.
StaError CheckUnchanged(const std::string& path, const FileIdentity& identity, std::string* detail);

// Whether `path` names the file open on `fd`.
bool NamesFile(const std::string& path, int fd);

}  // namespace meresszim::statfile
