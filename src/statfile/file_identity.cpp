// File identities from stat(2) and the platform's file keys; see file_identity.h.
#include "statfile/file_identity.h"

#include <cerrno>

#include "statfile/formats.h"

namespace meresszim::statfile {

// `identity` is assigned only when both fstat and KeyOfFd succeed, so a failure leaves it as it
// was.
bool IdentityOfFd(int fd, FileIdentity& identity) {
  struct stat st {};
  FileKey key;
  if (::fstat(fd, &st) != 0 || !KeyOfFd(fd, key)) return false;
  identity = FileIdentity{key, st.st_size, ModifiedNanoseconds(st)};
  return true;
}

StaError IdentityOfPath(const std::string& path, FileIdentity& identity, std::string* detail) {
  struct stat st {};
  if (StatPath(path, st) != 0) return FailErrno(errno, detail, path);
  FileKey key;
  if (!KeyOfPath(path, key)) return FailErrno(errno, detail, path);
  identity = FileIdentity{key, st.st_size, ModifiedNanoseconds(st)};
  return StaError::kOk;
}

// Any failure to read the path now, not only its absence, is reported as a removal. The key is
// compared first so a replacement is told apart from a write. The full comparison then catches a
// change in size or modification time.
StaError CheckUnchanged(const std::string& path, const FileIdentity& identity, std::string* detail) {
  FileIdentity now;
  if (IdentityOfPath(path, now, nullptr) != StaError::kOk)
    return Fail(StaError::kFileChanged, detail, "another program removed " + path);
  if (now.key != identity.key) return Fail(StaError::kFileChanged, detail, "another file took the place of " + path);
  if (!(now == identity)) return Fail(StaError::kFileChanged, detail, "another program wrote to " + path);
  return StaError::kOk;
}

// False as well when either key cannot be obtained.
bool NamesFile(const std::string& path, int fd) {
  FileKey opened;
  FileKey named;
  return KeyOfFd(fd, opened) && KeyOfPath(path, named) && opened == named;
}

}  // namespace meresszim::statfile
