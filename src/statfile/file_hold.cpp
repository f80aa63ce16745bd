// Claims on our own files, and lock files in LibreOffice's convention with an OFD lock for
// recognising stale ones.
#include "statfile/file_hold.h"

#include "statfile/system_calls.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "statfile/file_identity.h"
#include "statfile/formats.h"

namespace meresszim::statfile {

namespace {

// Follows LibreOffice's single entry, which its reader stops at, so LibreOffice still shows the
// user and host from the fields before it.
constexpr std::string_view kOurMark = "meresszim";

std::string UserName() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
    return entry->pw_name;
  }
  return "user" + std::to_string(::geteuid());
}

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return "localhost";
  return host;
}

// Commas and semicolons would break LibreOffice's fields; it escapes them with a backslash.
std::string Field(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ',' || c == ';' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string LockContent() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char when[32] = {};
  std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &local);
  const std::string user = Field(UserName());
  return "," + user + "," + Field(HostName()) + "," + when + "," + user + ";" + std::string(kOurMark) + "\n";
}

// Ours when the content carries our mark after the entry and names this host: a lock file of
// another machine cannot be judged by a lock that only this machine sees.
bool IsOurs(std::string_view content) {
  const std::size_t end = content.find(';');
  if (end == std::string_view::npos) return false;
  const std::string_view rest = content.substr(end + 1);
  if (rest.substr(0, kOurMark.size()) != kOurMark) return false;
  const std::string_view entry = content.substr(0, end);
  const std::size_t hostStart = entry.find(',', 1);
  if (entry.empty() || entry[0] != ',' || hostStart == std::string_view::npos) return false;
  const std::size_t hostEnd = entry.find(',', hostStart + 1);
  if (hostEnd == std::string_view::npos) return false;
  return entry.substr(hostStart + 1, hostEnd - hostStart - 1) == Field(HostName());
}

bool LockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string ReadSome(int fd) {
  char buffer[1024];
  std::string content;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(content.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    content.append(buffer, std::size_t(got));
    if (content.size() >= 4096) break;
  }
  return content;
}

// The fields of the lock file's entry, before its first unescaped ';', backslash escapes undone.
std::vector<std::string> EntryFields(std::string_view content) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '\\' && i + 1 < content.size()) {
      fields.back() += content[++i];
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == ';' || c == '\n' || c == '\r') {
      break;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

StaError ClaimFile(const std::string& path, bool shared, int& fd, std::string* detail) {
  fd = OpenFile(path, (shared ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Fail(StaErrorOfErrno(error), detail, std::strerror(error));
  }
  if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error == EWOULDBLOCK) return Fail(StaError::kLocked, detail, {});
    return Fail(StaError::kIo, detail, std::strerror(error));
  }
  // The claim counts only while the path names the file it is on: a claim won on a file another
  // creator has just replaced is a claim on nothing.
  if (!NamesFile(path, fd)) {
    ::close(fd);
    fd = -1;
    return Fail(StaError::kLocked, detail, "another program replaced the file meanwhile");
  }
  return StaError::kOk;
}

bool IsHeld(const std::string& target) {
  const int fd = OpenFile(LockFilePathFor(target), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = true;
  if (IsOurs(ReadSome(fd))) {  // ours is held while its owner keeps the lock
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
  }
  ::close(fd);
  return held;
}

bool ReadLockOwner(const std::string& target, StaLockOwner& owner) {
  const std::string lockPath = LockFilePathFor(target);
  const int fd = OpenFile(lockPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const std::string content = regular ? ReadSome(fd) : std::string();
  ::close(fd);
  if (!regular) return false;
  // LibreOffice's fields: the user's full name, the login name, the host, the time, the profile.
  const std::vector<std::string> fields = EntryFields(content);
  const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  owner = {};
  owner.lockFile = lockPath;
  owner.user = field(0).empty() ? field(1) : field(0);
  owner.host = field(2);
  owner.since = field(3);
  const std::size_t end = content.find(';');
  owner.thisProgram = end != std::string::npos && std::string_view(content).substr(end + 1).starts_with(kOurMark);
  return true;
}

std::string LockFilePathFor(const std::string& target) {
  const std::size_t slash = target.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".~lock." + target + "#";
  return target.substr(0, slash + 1) + ".~lock." + target.substr(slash + 1) + "#";
}

FileHold::~FileHold() { Release(); }

void FileHold::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so nobody takes the vanishing file for a stale one of ours.
  RemoveFile(lockPath_);
  ::close(fd_);
  fd_ = -1;
  lockPath_.clear();
}

StaError FileHold::Acquire(const std::string& target, std::string* detail) {
  Release();
  const std::string lockPath = LockFilePathFor(target);
  // A stale lock file is removed and the creation tried again; a few rounds cover a race with
  // another process doing the same.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = OpenFile(lockPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Locked before anything is written: a lock file that shows our mark is always locked
      // while its owner lives.
      if (!LockWhole(fd)) {
        const int error = errno;
        RemoveFile(lockPath);
        ::close(fd);
        return FailErrno(error, detail, "cannot lock " + lockPath);
      }
      const std::string content = LockContent();
      if (::pwrite(fd, content.data(), content.size(), 0) != ssize_t(content.size())) {
        const int error = errno;
        RemoveFile(lockPath);
        ::close(fd);
        return FailErrno(error, detail, "cannot write " + lockPath);
      }
      fd_ = fd;
      lockPath_ = lockPath;
      return StaError::kOk;
    }
    if (const int error = errno; error != EEXIST)
      return FailErrno(error, detail, "cannot create " + lockPath);
    const int existing = OpenFile(lockPath, O_RDWR | O_CLOEXEC);
    if (existing < 0) {
      if (errno == ENOENT) continue;  // released meanwhile
      const int error = errno;
      return Fail(StaError::kLocked, detail, "the file is in use (" + lockPath + ": " + std::strerror(error) + ")");
    }
    const std::string content = ReadSome(existing);
    if (content.empty()) {
      // Ours, between its creation and its first words (the creator locks it, then writes). It is
      // not locked here even for a moment: a creator that has not locked it yet would then fail
      // to, and both would lose the file.
      ::close(existing);
      return Fail(StaError::kLocked, detail, "the file is being opened by another process of this program");
    }
    if (!IsOurs(content)) {
      ::close(existing);
      return Fail(StaError::kLocked, detail, "another program has the file open (" + lockPath + ")");
    }
    if (!LockWhole(existing)) {
      ::close(existing);
      return Fail(StaError::kLocked, detail, "the file is open in another window of this program");
    }
    // Ours and unlocked: its process is gone. Remove it only if the path still names the file we
    // locked; another process may have replaced it meanwhile.
    if (NamesFile(lockPath, existing)) RemoveFile(lockPath);
    ::close(existing);
  }
  return Fail(StaError::kLocked, detail, "the file is in use (" + lockPath + " keeps changing)");
}

}  // namespace meresszim::statfile
