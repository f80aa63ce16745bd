// POSIX calls the C runtime of mingw-w64 lacks, over Win32; see system_calls.h.
#include "statfile/system_calls.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "platform/windows_text.h"

using meresszim::Narrow;
using meresszim::Widen;

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:  // another program has the file open without sharing it
    case ERROR_LOCK_VIOLATION: return EBUSY;  // or has locked the bytes read or written
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

int Failed() {
  errno = ErrnoOf(GetLastError());
  return -1;
}

// Another program's handle that does not share what a call asks for (a spreadsheet saving the
// file, a virus scanner or an indexer reading a file just written) holds the file for a moment,
// as a rule: the call is tried again after each of these growing delays (as SQLite does on
// Windows), about two seconds in all, before the file is told to be held (EBUSY).
constexpr DWORD kHeldRetryDelaysMs[] = {10, 20, 40, 80, 160, 320, 640, 800};

// Whether the file at `path` is open in another program that does not share its removal, the
// handle Windows answers "access denied" for when the file is removed or replaced.
bool OpenWithoutSharingRemoval(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether a call on the files at `paths` failed with `error` because another program holds one.
bool HeldByAnother(DWORD error, std::initializer_list<const std::wstring*> paths) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  for (const std::wstring* path : paths)
    if (OpenWithoutSharingRemoval(*path)) return true;
  return false;
}

// Runs `call`, a Win32 call on the files at `paths` that answers true on success, again while
// another program holds one of them, until the delays are spent. True, or false with errno set
// (EBUSY for a hold that outlasted them) and the Win32 error in *error.
template <typename Call>
bool WhileHeld(Call call, std::initializer_list<const std::wstring*> paths, DWORD* error = nullptr) {
  for (std::size_t attempt = 0;; ++attempt) {
    if (call()) return true;
    const DWORD failure = GetLastError();
    if (error != nullptr) *error = failure;
    if (!HeldByAnother(failure, paths)) {
      errno = ErrnoOf(failure);
      return false;
    }
    if (attempt == std::size(kHeldRetryDelaysMs)) {
      errno = EBUSY;
      return false;
    }
    Sleep(kHeldRetryDelaysMs[attempt]);
  }
}

// A name that starts with a dot is a hidden file's on POSIX systems, and our lock files and
// temporaries are named so. Windows is told with the hidden attribute: a file gets it when it is
// created under such a name, and a renamed file gets or loses it before it takes its new name, as
// the file it replaces had it, or else as the name asks, so that a temporary put in place as a
// data file is never a hidden data file unless the user had hidden the file it replaces.
bool HiddenName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  return start < path.size() && path[start] == L'.';
}

DWORD AttributesForNew(const std::wstring& path) {
  return HiddenName(path) ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
}

// Gives the file at `from` the hidden attribute that the file at `to` has, or a new file there
// would have. False with the Win32 error when it cannot.
bool HideAsNamed(const std::wstring& from, const std::wstring& to) {
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD replaced = from == to ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(to.c_str());
  const bool hidden =
      replaced != INVALID_FILE_ATTRIBUTES ? (replaced & FILE_ATTRIBUTE_HIDDEN) != 0 : HiddenName(to);
  const DWORD wanted =
      hidden ? attributes | FILE_ATTRIBUTE_HIDDEN : attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
  if (wanted == attributes) return true;
  return SetFileAttributesW(from.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

// The byte our locks stand for: beyond any file we read or write, and apart from the bytes
// SQLite locks (from 1 GiB on).
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

int Lock(int fd, bool shared, bool wait) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(HandleOf(fd), flags, 0, 1, 0, &at)) return 0;
  if (GetLastError() == ERROR_LOCK_VIOLATION) {  // not granted: another handle holds the lock
    errno = EWOULDBLOCK;
    return -1;
  }
  return Failed();
}

int Unlock(int fd) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return UnlockFileEx(HandleOf(fd), 0, 1, 0, &at) ? 0 : Failed();
}

}  // namespace

int flock(int fd, int operation) {
  if (operation & LOCK_UN) return Unlock(fd);
  return Lock(fd, (operation & LOCK_SH) != 0, (operation & LOCK_NB) == 0);
}

int fcntl(int fd, int command, struct flock* lock) {
  if ((command != F_OFD_SETLK && command != F_OFD_GETLK) || lock == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (command == F_OFD_GETLK) {  // would the lock be granted? F_UNLCK when it would
    if (Lock(fd, lock->l_type == F_RDLCK, false) == 0) {
      Unlock(fd);
      lock->l_type = F_UNLCK;
    } else {
      lock->l_type = F_WRLCK;
    }
    return 0;
  }
  if (lock->l_type == F_UNLCK) return Unlock(fd);
  const int result = Lock(fd, lock->l_type == F_RDLCK, false);
  if (result != 0 && errno == EWOULDBLOCK) errno = EAGAIN;
  return result;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return Failed();
  }
  return static_cast<ssize_t>(got);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  DWORD written = 0;
  if (!WriteFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &written, &at)) return Failed();
  return static_cast<ssize_t>(written);
}

int fsync(int fd) { return FlushFileBuffers(HandleOf(fd)) ? 0 : Failed(); }

passwd* getpwuid(uid_t) {
  static thread_local std::string name;
  static thread_local std::string home;
  static thread_local passwd entry{};
  wchar_t buffer[257];
  DWORD length = 257;
  if (!GetUserNameW(buffer, &length)) return nullptr;
  name = Narrow(buffer);
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  home = profile != nullptr ? Narrow(profile) : std::string();
  entry.pw_name = name.data();
  entry.pw_dir = home.data();
  return &entry;
}

int gethostname(char* name, size_t size) {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buffer, &length)) return Failed();
  const std::string narrow = Narrow(buffer);
  if (narrow.size() + 1 > size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  narrow.copy(name, narrow.size());
  name[narrow.size()] = '\0';
  return 0;
}

namespace meresszim::statfile {

int OpenFile(const std::string& path, int flags, mode_t) {
  DWORD access = GENERIC_READ;
  if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
  if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = (flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    disposition = (flags & O_EXCL) != 0 ? CREATE_NEW : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  }
  const std::wstring wide = Widen(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto open = [&] {
    file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, AttributesForNew(wide), nullptr);
    return file != INVALID_HANDLE_VALUE;
  };
  if (!WhileHeld(open, {&wide})) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags & (O_ACCMODE | O_APPEND));
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
  }
  return fd;
}

int RemoveFile(const std::string& path) {
  const std::wstring wide = Widen(path);
  return WhileHeld([&] { return DeleteFileW(wide.c_str()) != 0; }, {&wide}) ? 0 : -1;
}

int StatPath(const std::string& path, struct stat& st) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return Failed();
  st = {};
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  st.st_mode = folder ? (_S_IFDIR | 0755) : (_S_IFREG | (readOnly ? 0444 : 0666));
  st.st_nlink = 1;
  st.st_size = static_cast<off_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
  // 100-nanosecond steps since 1601 to seconds since 1970.
  const std::uint64_t written =
      (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  st.st_mtime = static_cast<time_t>((written - 116444736000000000ULL) / 10000000ULL);
  return 0;
}

int AccessPath(const std::string& path, int mode) {
  struct stat st {};
  if (StatPath(path, st) != 0) return -1;
  // As the C runtime's access: only a file's read-only attribute refuses writing.
  if ((mode & W_OK) != 0 && S_ISREG(st.st_mode) && (st.st_mode & 0200) == 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int RenameReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = Widen(from);
  const std::wstring target = Widen(to);
  if (!HideAsNamed(source, target)) return Failed();
  const auto move = [&] {
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  };
  return WhileHeld(move, {&source, &target}) ? 0 : -1;
}

int ErrnoOfSystemError(int error) { return ErrnoOf(static_cast<DWORD>(error)); }

void HideIfDotNamed(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (HiddenName(wide)) HideAsNamed(wide, wide);
}

bool KeyOfHandle(HANDLE handle, FileKey& key) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  key = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

bool KeyOfFd(int fd, FileKey& key) { return KeyOfHandle(HandleOf(fd), key); }

bool KeyOfPath(const std::string& path, FileKey& key) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = KeyOfHandle(file, key);
  CloseHandle(file);
  return known;
}

int RenameIfAbsent(const std::string& from, const std::string& to) {
  const std::wstring source = Widen(from);
  const std::wstring target = Widen(to);
  if (!HideAsNamed(source, target)) return Failed();
  const auto move = [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; };
  return WhileHeld(move, {&source}) ? 0 : -1;
}

namespace {

// Renames the file open on `handle` to `to`, which must be free.
bool RenameHandle(HANDLE handle, const std::wstring& to) {
  std::string buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  to.copy(info->FileName, to.size());
  return SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

bool RemoveHeld(HANDLE handle) {
  FILE_DISPOSITION_INFO remove{TRUE};  // its one member, DeleteFile, which a macro of that name renames
  return SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove) != 0;
}

// Opens the file at `target` so that it can be checked and replaced: readers may stay; nobody may
// write, remove or rename the file while it is ours.
bool HoldToReplace(const std::wstring& target, HANDLE& held) {
  const auto hold = [&] {
    held = CreateFileW(target.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    return held != INVALID_HANDLE_VALUE;
  };
  return WhileHeld(hold, {&target});
}

}  // namespace

int CheckReplaceable(const std::string& path) {
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!HoldToReplace(Widen(path), held)) return -1;
  CloseHandle(held);
  return 0;
}

int ReplaceHeldFile(const std::string& from, const std::string& to, const FileKey& key, off_t size,
                    long long modifiedNs) {
  const std::wstring target = Widen(to);
  const std::wstring source = Widen(from);
  if (!HideAsNamed(source, target)) return Failed();
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!HoldToReplace(target, held)) return -1;
  const auto fail = [&](int error) {
    CloseHandle(held);
    errno = error;
    return -1;
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(held, &info)) return fail(ErrnoOf(GetLastError()));
  const FileKey heldKey{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  const auto heldSize = static_cast<off_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  const std::uint64_t written =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  const auto heldModified = static_cast<long long>((written - 116444736000000000ULL) / 10000000ULL) * 1'000'000'000LL;
  if (!(heldKey == key) || heldSize != size || heldModified != modifiedNs) return fail(ESTALE);
  // Aside under a name of its own, which the clean-up of temporaries never removes: a program
  // killed in the next moment leaves the old file there rather than nowhere.
  const std::wstring aside = Widen(from + ".old");
  if (!RenameHandle(held, aside)) return fail(ErrnoOf(GetLastError()));
  // The new file may be held a moment by a program that reads what was just written (a virus
  // scanner).
  DWORD error = ERROR_SUCCESS;
  if (!WhileHeld([&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }, {&source},
                 &error)) {
    const int moveError = errno;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      // Another program saved a file of its own in the free name: it stays, and so would it
      // have over the old file.
      RemoveHeld(held);
      return fail(EEXIST);
    }
    RenameHandle(held, target);
    return fail(moveError);
  }
  RemoveHeld(held);
  CloseHandle(held);
  return 0;
}

}  // namespace meresszim::statfile

namespace meresszim::statfile {
namespace {

// A code page of one byte a character, as a table each way: a byte the code page leaves
// undefined stands for the C1 control of its value.
struct SingleByteCodePage {
  wchar_t toUnicode[256] = {};
  bool defined[256] = {};
  std::wstring fromUnicode = std::wstring(0x10000, L'\0');  // byte + 1; 0 where none
};

bool IsSingleByte(unsigned codePage) {
  CPINFO info{};
  return GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
}

SingleByteCodePage TableOf(unsigned codePage) {
  SingleByteCodePage table;
  for (int byte = 0; byte < 256; ++byte) {
    const char in = char(byte);
    wchar_t out = 0;
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) == 1) {
      table.toUnicode[byte] = out;
      table.defined[byte] = true;
    } else if (byte >= 0x80 && byte <= 0x9F) {
      table.toUnicode[byte] = wchar_t(byte);
      table.defined[byte] = true;
    }
  }
  for (int byte = 255; byte >= 0; --byte) {
    if (table.defined[byte]) table.fromUnicode[table.toUnicode[byte]] = wchar_t(byte + 1);
  }
  return table;
}

const SingleByteCodePage& CachedTable(unsigned codePage) {
  thread_local unsigned cachedPage = 0;
  thread_local SingleByteCodePage cached;
  if (cachedPage != codePage) {
    cached = TableOf(codePage);
    cachedPage = codePage;
  }
  return cached;
}

}  // namespace

bool CodePageToUtf8(unsigned codePage, std::string_view bytes, std::string& out, std::size_t* at) {
  out.clear();
  if (bytes.empty()) return true;
  std::wstring wide;
  if (IsSingleByte(codePage)) {
    const SingleByteCodePage& table = CachedTable(codePage);
    wide.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (!table.defined[byte]) {
        if (at != nullptr) *at = i;
        return false;
      }
      wide[i] = table.toUnicode[byte];
    }
  } else {
    if (bytes.size() > std::size_t(INT_MAX)) {
      if (at != nullptr) *at = 0;
      return false;
    }
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
    if (size <= 0) {
      if (at != nullptr) *at = 0;
      return false;
    }
    wide.resize(std::size_t(size));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), wide.data(), size);
  }
  out = Narrow(wide);
  return true;
}

bool Utf8ToCodePage(unsigned codePage, std::string_view utf8, std::string& out, std::size_t* at) {
  out.clear();
  if (utf8.empty()) return true;
  const std::wstring wide = Widen(utf8);
  if (IsSingleByte(codePage)) {
    const SingleByteCodePage& table = CachedTable(codePage);
    out.resize(wide.size());
    std::size_t utf8At = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const wchar_t byte = table.fromUnicode[static_cast<std::uint16_t>(wide[i])];
      if (byte == 0 || (wide[i] >= 0xD800 && wide[i] <= 0xDFFF)) {
        if (at != nullptr) *at = utf8At;
        return false;
      }
      out[i] = char(byte - 1);
      const unsigned code = wide[i];
      utf8At += code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
    }
    return true;
  }
  if (wide.size() > std::size_t(INT_MAX)) {
    if (at != nullptr) *at = 0;
    return false;
  }
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                       nullptr, &usedDefault);
  if (size <= 0 || usedDefault) {
    if (at != nullptr) *at = 0;
    return false;
  }
  out.resize(std::size_t(size));
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), out.data(), size, nullptr,
                      nullptr);
  return true;
}

unsigned AnsiCodePage() {
  // The system locale's own code page: GetACP answers UTF-8 to a program whose manifest asks
  // for it, as ours does, while a spreadsheet still saves plain text in the system's.
  DWORD codePage = 0;
  if (GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                      reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0 ||
      codePage == 0 || codePage == CP_UTF8) {
    return 1250;
  }
  return unsigned(codePage);
}

}  // namespace meresszim::statfile
