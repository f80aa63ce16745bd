// Temporary-and-rename writing with fsync of file and folder; see atomic_file.h.
#include "statfile/atomic_file.h"

#include <cerrno>
#include <random>
#ifdef _WIN32
#include <filesystem>

#include "platform/utf8_path.h"
#endif

#include "statfile/formats.h"
#include "statfile/system_calls.h"

namespace meresszim::statfile {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kRandomAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

StaError SyncFolder(const std::string& folder, std::string* detail) {
#ifdef _WIN32
  // NTFS makes a rename durable with the file's own flush (MOVEFILE_WRITE_THROUGH); a folder
  // cannot be opened as a file there.
  (void)folder;
  (void)detail;
  return StaError::kOk;
#else
  const int fd = OpenFile(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, detail, "cannot open folder " + folder);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename is done all the same.
  if (result != 0 && error != EINVAL && error != EROFS) return FailErrno(error, detail, "cannot flush " + folder);
  return StaError::kOk;
#endif
}

}  // namespace

std::string TemporaryPathFor(const std::string& target, std::string_view random) {
  const std::string folder = FolderOf(target);
  const std::string prefix = target.find_first_of(kPathSeparators) == std::string::npos ? "" : folder + "/";
  return prefix + "." + NameOf(target) + "." + std::string(random) + std::string(kTemporarySuffix);
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Abandon() {
  pending_.clear();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    RemoveFile(temporary_);
    temporary_.clear();
  }
}

int CreateTemporaryFor(const std::string& target, std::string& path) {
  std::random_device device;
  std::mt19937 random(device());
  std::uniform_int_distribution<std::size_t> pick(0, kRandomAlphabet.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string letters(kRandomLength, 'x');
    for (char& c : letters) c = kRandomAlphabet[pick(random)];
    const std::string candidate = TemporaryPathFor(target, letters);
    // 0666 less the umask: the mode a new file would get from any other program.
    const int fd = OpenFile(candidate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0) path = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

StaError AtomicFile::Begin(const std::string& target, std::string* detail) {
  Abandon();
  target_ = target;
  failed_ = StaError::kOk;
  struct stat targetStat {};
  const bool targetExists = StatPath(target, targetStat) == 0;
  if (targetExists && !S_ISREG(targetStat.st_mode)) {
    return Fail(StaError::kNotDataFile, detail, target + " is not a regular file");
  }
  std::string candidate;
  const int fd = CreateTemporaryFor(target, candidate);
  if (fd < 0) {
    if (errno == EEXIST) return Fail(StaError::kIo, detail, "cannot find a free temporary name beside " + target);
    return FailErrno(errno, detail, "cannot create a file in " + FolderOf(target));
  }
  fd_ = fd;
  temporary_ = candidate;
  if (targetExists && ::fchmod(fd_, targetStat.st_mode & 07777) != 0) {
    const int error = errno;
    Abandon();
    return FailErrno(error, detail, "cannot set the permissions of " + candidate);
  }
  return StaError::kOk;
}

StaError AtomicFile::Write(const void* data, std::size_t size, std::string* detail) {
  if (fd_ < 0) return Fail(StaError::kInternal, detail, "no file being written");
  if (failed_ != StaError::kOk) return failed_;
  // Writers that hand over a few bytes at a time (ReadStat: one case) are gathered into large
  // writes; a large piece goes to the file at once.
  if (pending_.size() + size <= kWriteBufferBytes) {
    pending_.append(static_cast<const char*>(data), size);
    return StaError::kOk;
  }
  if (const StaError status = Flush(detail); status != StaError::kOk) return status;
  if (size < kWriteBufferBytes) {
    pending_.append(static_cast<const char*>(data), size);
    return StaError::kOk;
  }
  return WriteNow(data, size, detail);
}

StaError AtomicFile::Flush(std::string* detail) {
  if (pending_.empty()) return failed_;
  const StaError status = WriteNow(pending_.data(), pending_.size(), detail);
  pending_.clear();
  return status;
}

StaError AtomicFile::WriteNow(const void* data, std::size_t size, std::string* detail) {
  if (failed_ != StaError::kOk) return failed_;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = FailErrno(errno, detail, "cannot write " + temporary_);
      return failed_;
    }
    if (written == 0) {
      failed_ = Fail(StaError::kDiskFull, detail, "no room left for " + temporary_);
      return failed_;
    }
    bytes += written;
    size -= std::size_t(written);
  }
  return StaError::kOk;
}

StaError AtomicFile::Commit(std::string* detail, FileIdentity* written, const CommitRule& rule) {
  if (fd_ < 0) return Fail(StaError::kInternal, detail, "no file being written");
  Flush(detail);
  if (failed_ != StaError::kOk) {
    Abandon();
    return failed_;
  }
  if (::fsync(fd_) != 0) {
    const StaError status = FailErrno(errno, detail, "cannot flush " + temporary_);
    Abandon();
    return status;
  }
  FileIdentity identity;
  if (!IdentityOfFd(fd_, identity)) {
    const StaError status = FailErrno(errno, detail, temporary_);
    Abandon();
    return status;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {  // NFS reports a failed write only here
    const StaError status = FailErrno(errno, detail, "cannot write " + temporary_);
    Abandon();
    return status;
  }
  StaError placed = StaError::kOk;
  switch (rule.kind) {
    case CommitRule::Kind::ReplaceAnything:
      if (RenameReplacing(temporary_, target_) != 0) placed = FailErrno(errno, detail, "cannot replace " + target_);
      break;
    case CommitRule::Kind::OnlyIfAbsent:
      if (RenameIfAbsent(temporary_, target_) != 0) {
        placed = errno == EEXIST ? Fail(StaError::kFileChanged, detail, "another program created " + target_)
                                 : FailErrno(errno, detail, "cannot create " + target_);
      }
      break;
    case CommitRule::Kind::OnlyOver:
      placed = ReplaceIfUnchanged(rule.expected, detail);
      break;
  }
  if (placed != StaError::kOk) {
    Abandon();
    return placed;
  }
  temporary_.clear();
  if (written != nullptr) *written = identity;
  return SyncFolder(FolderOf(target_), detail);
}

// The target is replaced only while it is still the file we read: a check before the rename
// would leave a moment (as long as writing the new file takes) in which another program's save
// is overwritten unseen. Where the system can swap two names in one step, the new file and the
// target are swapped, and what came back is checked: another program's save is swapped back
// into place and kept. Windows holds the target against other writers instead while it checks
// and replaces it; a file system that can do neither is checked just before the rename.
StaError AtomicFile::ReplaceIfUnchanged(const FileIdentity& expected, std::string* detail) {
#ifdef _WIN32
  if (ReplaceHeldFile(temporary_, target_, expected.key, expected.size, expected.modifiedNs) == 0) return StaError::kOk;
  switch (errno) {
    case ESTALE:
      return CheckUnchanged(target_, expected, detail) == StaError::kOk
                 ? Fail(StaError::kFileChanged, detail, "another program wrote to " + target_)
                 : StaError::kFileChanged;
    case ENOENT:
      return Fail(StaError::kFileChanged, detail, "another program removed " + target_);
    case EEXIST:
      return Fail(StaError::kFileChanged, detail, "another program saved " + target_ + " while it was replaced");
    case EBUSY:
      return Fail(StaError::kLocked, detail, "another program has " + target_ + " open");
    default:
      return FailErrno(errno, detail, "cannot replace " + target_);
  }
#else
  if (ExchangePaths(temporary_, target_) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      if (const StaError status = CheckUnchanged(target_, expected, detail); status != StaError::kOk) return status;
      return Fail(StaError::kIo, detail, "the new contents of " + target_ + " were removed before they took its place");
    }
    if (error != EINVAL && error != ENOSYS) return FailErrno(error, detail, "cannot replace " + target_);
    if (const StaError status = CheckUnchanged(target_, expected, detail); status != StaError::kOk) return status;
    if (RenameReplacing(temporary_, target_) != 0) return FailErrno(errno, detail, "cannot replace " + target_);
    return StaError::kOk;
  }
  // The temporary's name now holds what was at the target.
  FileIdentity previous;
  if (IdentityOfPath(temporary_, previous, nullptr) == StaError::kOk && previous == expected) {
    RemoveFile(temporary_);
    return StaError::kOk;
  }
  const StaError changed = previous.key == expected.key
                               ? Fail(StaError::kFileChanged, detail, "another program wrote to " + target_)
                               : Fail(StaError::kFileChanged, detail, "another file took the place of " + target_);
  // Swapped back: the other program's file is in place again, and ours is removed with the
  // temporary.
  if (ExchangePaths(temporary_, target_) != 0) {
    const StaError status =
        FailErrno(errno, detail, "another program saved " + target_ + " meanwhile, and it is left as " + temporary_);
    temporary_.clear();  // holds the other program's file now: never removed
    return status;
  }
  return changed;
#endif
}

std::vector<std::string> TemporariesOf(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = "." + NameOf(target) + ".";
  const auto ours = [&](std::string_view name) {
    // A data file built in a temporary may have its engine's journal or log beside it.
    for (const std::string_view engineSuffix : {"-journal", "-wal", "-shm"}) {
      if (name.ends_with(engineSuffix)) name.remove_suffix(engineSuffix.size());
    }
    return name.size() == prefix.size() + kRandomLength + kTemporarySuffix.size() &&
           name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - kTemporarySuffix.size()) == kTemporarySuffix &&
           name.substr(prefix.size(), kRandomLength).find_first_not_of(kRandomAlphabet) == std::string_view::npos;
  };
  const std::string separator = target.find_first_of(kPathSeparators) == std::string::npos ? "" : "/";
  const std::string base = separator.empty() ? "" : folder + separator;
  std::vector<std::string> found;
#ifdef _WIN32
  std::error_code error;
  for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = Utf8Of(it->path().filename());
    if (ours(name)) found.push_back(base + name);
  }
#else
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (ours(entry->d_name)) found.push_back(base + entry->d_name);
  }
  ::closedir(dir);
#endif
  return found;
}

void RemoveStaleTemporaries(const std::string& target) {
  for (const std::string& path : TemporariesOf(target)) RemoveFile(path);
}

StaError WriteFileAtomically(const std::string& target, std::string_view bytes, std::string* detail,
                             FileIdentity* written, const CommitRule& rule) {
  AtomicFile file;
  if (const StaError status = file.Begin(target, detail); status != StaError::kOk) return status;
  if (const StaError status = file.Write(bytes, detail); status != StaError::kOk) return status;
  return file.Commit(detail, written, rule);
}

StaError ReadWholeFile(const std::string& path, LargeText& bytes, std::string* detail,
                       FileIdentity* identity) {
  // Without blocking: a FIFO opens at once, and is then refused as not a regular file.
  const int fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, detail, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const StaError status = FailErrno(errno, detail, path);
    ::close(fd);
    return status;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(StaError::kNotDataFile, detail, path + " is not a regular file");
  }
  try {
    bytes.clear();
    bytes.resize(std::size_t(st.st_size));
    std::size_t have = 0;
    for (;;) {
      ssize_t got = 0;
      if (have < bytes.size()) {
        got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got > 0) have += std::size_t(got);
      } else {
        // The file may have grown since fstat. Asking into a small buffer first spares copying
        // the whole contents into a larger one only to learn that the file ends here.
        char more[65536];
        got = ::read(fd, more, sizeof more);
        if (got > 0) {
          bytes.append(more, std::size_t(got));
          have = bytes.size();
        }
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        const StaError status = FailErrno(errno, detail, "cannot read " + path);
        ::close(fd);
        return status;
      }
      if (got == 0) break;
    }
    bytes.resize(have);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return Fail(StaError::kOutOfMemory, detail, path + " does not fit into memory");
  }
  if (identity != nullptr) IdentityOfFd(fd, *identity);
  ::close(fd);
  return StaError::kOk;
}

}  // namespace meresszim::statfile
