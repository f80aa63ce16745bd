// Claims on our own files, and lock files in LibreOffice's convention with an OFD lock for
// recognising stale ones.
#include "statfile/file_hold.h"

#include "statfile/system_calls.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "statfile/atomic_file.h"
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


// A lock file left empty for this long was not being written: its creator is gone (a killed
// program of an earlier version, a power loss before its words reached the disk).
constexpr time_t kEmptyLockStaleSeconds = 10;

bool EmptyAndStale(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size == 0 && std::time(nullptr) - st.st_mtime >= kEmptyLockStaleSeconds;
}

bool Unlocked(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

// What a lock file is to us.
enum class LockState {
  Absent,
  Stale,     // ours and unlocked (its process is gone), or empty and stale: may be taken over
  OursHeld,  // ours, locked by a living process of this program
  Foreign,   // a spreadsheet's, or one being written by another program
};

// Examines the lock file at `lockPath`; `fd` keeps it open (or -1 when absent). With `take`, our
// lock is taken on a stale one of ours, so that nobody else takes it over too; without, it is
// only looked at.
LockState Examine(const std::string& lockPath, int& fd, bool take) {
  fd = OpenFile(lockPath, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno != ENOENT) fd = OpenFile(lockPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? LockState::Absent : LockState::Foreign;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return LockState::Foreign;
  const std::string content = ReadSome(fd);
  if (content.empty()) return EmptyAndStale(fd) ? LockState::Stale : LockState::Foreign;
  if (!IsOurs(content)) return LockState::Foreign;
  return (take ? LockWhole(fd) : Unlocked(fd)) ? LockState::Stale : LockState::OursHeld;
}

// Removes the stale lock file open on `fd` if the path still names it: another process may have
// replaced it meanwhile.
void RemoveStale(const std::string& lockPath, int fd) {
  if (NamesFile(lockPath, fd)) RemoveFile(lockPath);
}

// The temporaries of lock files that a process killed before linking its lock file in left
// behind: unlocked ones only, since an acquirer locks its temporary before writing it.
void RemoveStaleLockTemporaries(const std::string& lockPath) {
  for (const std::string& path : TemporariesOf(lockPath)) {
    const int fd = OpenFile(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (Unlocked(fd) && NamesFile(path, fd)) RemoveFile(path);
    ::close(fd);
  }
}

// Excel's owner file beside a workbook or CSV file it has open, "~$NAME" (see ReadExcelOwner).
std::string ExcelOwnerPathFor(const std::string& target) {
  const std::size_t slash = target.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return "~$" + target;
  return target.substr(0, slash + 1) + "~$" + target.substr(slash + 1);
}

// Excel's owner file: its first byte is the length n of the user's name, the next n bytes the
// name in the system's ANSI code page; what follows (a padded field and the name again in
// UTF-16, 162 or 165 bytes in all) is not relied on. False when there is no such file.
bool ReadExcelOwner(const std::string& target, StaLockOwner& owner) {
  const std::string path = ExcelOwnerPathFor(target);
  const int fd = OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const std::string content = regular ? ReadSome(fd) : std::string();
  ::close(fd);
  if (!regular) return false;
  owner = {};
  owner.lockFile = path;
  const std::size_t length = content.empty() ? 0 : static_cast<unsigned char>(content[0]);
  if (length > 0 && length < content.size()) {
    const std::string_view name = std::string_view(content).substr(1, length);
    if (!CodePageToUtf8(AnsiCodePage(), name, owner.user, nullptr)) owner.user.clear();
  }
  const std::time_t written = st.st_mtime;
  std::tm local{};
  char when[32] = {};
  if (::localtime_r(&written, &local) != nullptr) std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &local);
  owner.since = when;
  return true;
}

}  // namespace

StaError ClaimFile(const std::string& path, bool shared, int& fd, std::string* detail) {
  fd = OpenFile(path, (shared ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, detail, path);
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
  if (AccessPath(ExcelOwnerPathFor(target), F_OK) == 0) return true;
  int fd = -1;
  const LockState state = Examine(LockFilePathFor(target), fd, false);
  if (fd >= 0) ::close(fd);
  return state == LockState::OursHeld || state == LockState::Foreign;
}

void RemoveStaleLock(const std::string& target) {
  const std::string lockPath = LockFilePathFor(target);
  int fd = -1;
  if (Examine(lockPath, fd, true) == LockState::Stale) RemoveStale(lockPath, fd);
  if (fd >= 0) ::close(fd);
}

bool ReadLockOwner(const std::string& target, StaLockOwner& owner) {
  const std::string lockPath = LockFilePathFor(target);
  const int fd = OpenFile(lockPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ReadExcelOwner(target, owner);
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
  if (const std::string excel = ExcelOwnerPathFor(target); AccessPath(excel, F_OK) == 0) {
    return Fail(StaError::kLocked, detail, "Excel has the file open (" + excel + ")");
  }
  const std::string lockPath = LockFilePathFor(target);
  RemoveStaleLockTemporaries(lockPath);
  // A stale lock file is removed and the creation tried again; a few rounds cover a race with
  // another process doing the same.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The lock file is written whole under a temporary name and then put in place, never over
    // another: nobody ever finds it empty or half-written, and a program killed before it is in
    // place leaves no lock file at all. It is locked before it is written, so that a lock file
    // with our mark is locked for as long as its owner lives.
    std::string temporary;
    const int fd = CreateTemporaryFor(lockPath, temporary);
    if (fd < 0) return FailErrno(errno, detail, "cannot create " + lockPath);
    const auto drop = [&](int error) {
      RemoveFile(temporary);
      ::close(fd);
      return error;
    };
    if (!LockWhole(fd)) return FailErrno(drop(errno), detail, "cannot lock " + lockPath);
    const std::string content = LockContent();
    if (::pwrite(fd, content.data(), content.size(), 0) != ssize_t(content.size())) {
      const int error = drop(errno != 0 ? errno : ENOSPC);
      return FailErrno(error, detail, "cannot write " + lockPath);
    }
    if (RenameIfAbsent(temporary, lockPath) == 0) {
      fd_ = fd;
      lockPath_ = lockPath;
      return StaError::kOk;
    }
    if (const int error = drop(errno); error != EEXIST) {
      if (error == ENOENT) continue;  // our temporary was taken for a killed process's: once more
      return FailErrno(error, detail, "cannot create " + lockPath);
    }
    int existing = -1;
    const LockState state = Examine(lockPath, existing, true);
    if (state == LockState::Stale) RemoveStale(lockPath, existing);
    if (existing >= 0) ::close(existing);
    switch (state) {
      case LockState::Absent:  // released meanwhile
      case LockState::Stale:
        continue;
      case LockState::OursHeld:
        return Fail(StaError::kLocked, detail, "the file is open in another window of this program");
      case LockState::Foreign:
        return Fail(StaError::kLocked, detail, "another program has the file open (" + lockPath + ")");
    }
  }
  return Fail(StaError::kLocked, detail, "the file is in use (" + lockPath + " keeps changing)");
}

}  // namespace meresszim::statfile
