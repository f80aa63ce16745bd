// The system calls of the data-file library. On Linux they are POSIX's own; on Windows the few
// that the C runtime of mingw-w64 lacks are written here over Win32, with POSIX's meaning:
// flock and fcntl's whole-file lock as LockFileEx on a byte far beyond any data (so that the
// lock never blocks our own or the engine's reads and writes), fsync as FlushFileBuffers,
// pread/pwrite at an offset, a replacing rename, the user's and the computer's names. There a
// file that another program has open without sharing what a call needs (Windows' sharing and
// lock violations, and the "access denied" of removing or replacing such a file) is tried again
// for about two seconds, then told as EBUSY: held by another program, not a lack of permission.
// A file whose name starts with a dot (our lock files and temporaries) is hidden there by its
// attribute, as it is by its name on POSIX: given when it is created and matched to the new name
// when it is renamed, so that a temporary renamed into a data file's place is shown.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <dirent.h>
#include <pwd.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>

namespace meresszim::statfile {
// open(2) and unlink(2). On Windows every file is opened so that another handle may remove or
// rename it while it is open, as POSIX allows: a held lock file can then be removed by its
// holder before the lock goes.
inline int OpenFile(const std::string& path, int flags, mode_t mode = 0) { return ::open(path.c_str(), flags, mode); }
inline int RemoveFile(const std::string& path) { return ::unlink(path.c_str()); }
// stat(2) and access(2) of a path.
inline int StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st); }
inline int AccessPath(const std::string& path, int mode) { return ::access(path.c_str(), mode); }
// rename(2), which replaces the target in one step.
inline int RenameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
// The same where nothing is at the target yet; EEXIST where something is. A file system that
// cannot rename so (NFS) gets a hard link and the old name's removal, which refuses an existing
// target as well; only one that has neither (rare) is checked first and renamed, with a moment
// between the two.
inline int RenameIfAbsent(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  if (struct stat st {}; ::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}
// Swaps the files at two existing paths in one step; EINVAL (or ENOSYS) where the file system
// cannot, ENOENT where either path is gone. Windows has no such call (see ReplaceHeldFile).
inline int ExchangePaths(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}
inline long long ModifiedNanoseconds(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
}
// The errno of an error number the system reports (SQLite's sqlite3_system_errno): here errno.
inline int ErrnoOfSystemError(int error) { return error; }
inline constexpr const char* kPathSeparators = "/";
// A leading dot in its name hides a file here; nothing more is needed to hide it.
inline constexpr bool kDotNamesHidden = true;
inline void HideIfDotNamed(const std::string&) {}
}  // namespace meresszim::statfile

#else
#include <dirent.h>
#include <io.h>
#include <locale.h>
#include <time.h>

// Every open of the library names O_CLOEXEC; on Windows it also keeps the C runtime from
// translating line ends, which it does to every file not opened as binary.
#define O_CLOEXEC (O_NOINHERIT | O_BINARY)
#define O_NONBLOCK 0  // no FIFOs on Windows to wait on
#ifndef EDQUOT
#define EDQUOT 122
#endif
#ifndef ESTALE
#define ESTALE 150  // beyond the C runtime's own numbers
#endif

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
int flock(int fd, int operation);

#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2
#define F_OFD_GETLK 36
#define F_OFD_SETLK 37
struct flock {
  short l_type;
  short l_whence;
  off_t l_start;
  off_t l_len;
  int l_pid;
};
int fcntl(int fd, int command, struct flock* lock);  // F_OFD_GETLK and F_OFD_SETLK on the whole file only

ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset);
int fsync(int fd);
// Grows the file to offset + length with its room taken on the disk; an error number, as POSIX's.
inline int posix_fallocate(int fd, off_t offset, off_t length) {
  return _chsize_s(fd, offset + length) == 0 ? 0 : errno;
}
inline int fchmod(int, mode_t) { return 0; }  // Windows files carry no POSIX mode bits

struct passwd {
  char* pw_name;
  char* pw_dir;
};
using uid_t = int;
inline uid_t geteuid() { return 0; }
inline uid_t getuid() { return 0; }
passwd* getpwuid(uid_t);  // the user logged on to this process
int gethostname(char* name, size_t size);

using locale_t = _locale_t;
#define LC_ALL_MASK LC_ALL
inline locale_t newlocale(int category, const char* name, locale_t) { return _create_locale(category, name); }
inline double strtod_l(const char* text, char** end, locale_t locale) { return _strtod_l(text, end, locale); }

inline struct tm* localtime_r(const time_t* time, struct tm* result) {
  return localtime_s(result, time) == 0 ? result : nullptr;
}

namespace meresszim::statfile {
int OpenFile(const std::string& path, int flags, mode_t mode = 0);  // CreateFileW, sharing everything
int RemoveFile(const std::string& path);                            // DeleteFileW
// A path's kind, size and time, and whether it exists (F_OK) or may be written (W_OK), from
// GetFileAttributesExW: the C runtime's own calls read a name in another code page than UTF-8.
int StatPath(const std::string& path, struct stat& st);
int AccessPath(const std::string& path, int mode);
// MoveFileEx, which replaces the target in one step as rename(2) does.
int RenameReplacing(const std::string& from, const std::string& to);
// The same where nothing is at the target yet; EEXIST where something is.
int RenameIfAbsent(const std::string& from, const std::string& to);
inline long long ModifiedNanoseconds(const struct stat& st) {
  return static_cast<long long>(st.st_mtime) * 1'000'000'000LL;
}
// The errno of an error number the system reports (SQLite's sqlite3_system_errno): a Win32
// error (GetLastError) here.
int ErrnoOfSystemError(int error);
inline constexpr const char* kPathSeparators = "/\\";
// A leading dot hides nothing here: a file so named that another library created (the engine's
// journal beside a temporary) is given the hidden attribute by this, as the library's own are
// when they are created.
inline constexpr bool kDotNamesHidden = false;
void HideIfDotNamed(const std::string& path);
}  // namespace meresszim::statfile
#endif

namespace meresszim::statfile {
// Which file an open file or a path is: its device and its number there. The same pair is the
// same file (Windows' stat has no file numbers: there they come from the volume and file index).
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileKey&) const = default;
};
bool KeyOfFd(int fd, FileKey& key);
bool KeyOfPath(const std::string& path, FileKey& key);
#ifdef _WIN32
// Puts the file at `from` in the place of the file at `to`, provided `to` still names the file
// `key` of `size` bytes last written at `modifiedNs` (ModifiedNanoseconds): `to` is opened
// without sharing writing or deletion, checked through that handle, moved aside through it, and
// `from` renamed into the free name, so that no other program can save over it in between. 0, or
// -1 with errno: ESTALE when `to` is another file or was written (nothing replaced), ENOENT when
// it is gone, EBUSY when another program has it open for writing or without sharing its removal
// (past the retries of a hold), EEXIST when another program created a file at `to` in the moment
// it was free (its file stays).
int ReplaceHeldFile(const std::string& from, const std::string& to, const FileKey& key, off_t size,
                    long long modifiedNs);
// Whether ReplaceHeldFile could take hold of the file at `path` now: 0, or -1 with errno, EBUSY
// when another program has it open for writing or without sharing its removal (past the retries
// of a hold), as a spreadsheet has a file it shows. Asked when a file that is replaced at its
// commit is opened for writing, so that such a hold is told before the work, not after it.
int CheckReplaceable(const std::string& path);
#else
// Nothing but the folder's permissions keeps a file from being replaced here.
inline int CheckReplaceable(const std::string&) { return 0; }
#endif
#ifndef _WIN32
inline bool KeyOfFd(int fd, FileKey& key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}
inline bool KeyOfPath(const std::string& path, FileKey& key) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}
#endif
}  // namespace meresszim::statfile

namespace meresszim::statfile {
// Text in a Windows code page (1250, say) to and from UTF-8: through iconv on POSIX systems and
// through MultiByteToWideChar and WideCharToMultiByte on Windows. A byte that the code page
// leaves undefined stands for the C1 control of its value, as Windows maps it, so that it
// survives a round trip. False at the first byte or character that does not convert, whose
// offset in the input goes to *at; `out` is replaced.
bool CodePageToUtf8(unsigned codePage, std::string_view bytes, std::string& out, std::size_t* at);
bool Utf8ToCodePage(unsigned codePage, std::string_view utf8, std::string& out, std::size_t* at);
// The code page a spreadsheet saves plain text in here: on Windows the system's ANSI code page;
// elsewhere the user's locale's codeset where it names one other than UTF-8, else Windows-1250.
unsigned AnsiCodePage();
}  // namespace meresszim::statfile

namespace meresszim::statfile {
// The folder of a path ("." for a bare name) and its last name, split at either separator the
// platform knows.
inline std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

inline std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The named steps of a change to a data file, at which a test stops the process as a crash or a
// SIGKILL would, to see the file whole after each (tests/statfile/statfile_test.cpp). Nothing
// watches them in normal use: a test sets `stepWatcher` in a forked process, and a step costs a
// load and a test of a null pointer.
enum class WriteStep {
  kClaimTaken,     // opening: the file is ours, nothing read yet
  kChangeWritten,  // committing: the change is in the engine's transaction, not yet committed
  kRoomReserved,   // the file grown to the size the committed change will give it
  kCommitted,      // the engine's commit is done
  kLogFoldedIn,    // closing: the write-ahead log folded into the file and gone
  kEngineClosed,   // the engine's connection closed, its spent journal still beside the file
};
inline void (*stepWatcher)(WriteStep) = nullptr;
inline void Reached(WriteStep step) {
  if (stepWatcher != nullptr) [[unlikely]]
    stepWatcher(step);
}
}  // namespace meresszim::statfile
