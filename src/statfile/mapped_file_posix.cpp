// MappedFile on POSIX: flock for the exclusive lock (it belongs to the open file description, so
// a second open in the same process is refused too), mmap(MAP_SHARED) so that every store is in
// the page cache that other processes read, posix_fallocate for growth, rename for replacement.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>

#include "statfile/mapped_file.h"

namespace meresszim::statfile {
namespace {

StaError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return StaError::kNotFound;
    case EWOULDBLOCK:
      return StaError::kLocked;
    case ENOMEM:
      return StaError::kOutOfMemory;
    default:
      return StaError::kIo;
  }
}

// Opens `path` and locks it. Another process may replace the file between the open and the lock
// (that is how layout changes are made), and a lock on the replaced file would guard nothing, so
// the lock only counts when `path` still names the locked file.
StaError OpenLocked(const std::string& path, int flags, int& fd) {
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // O_NONBLOCK keeps a FIFO at `path` from blocking the open.
    const int opened = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) return FromErrno(errno);
    struct stat lockedStat {};
    struct stat namedStat {};
    StaError error = StaError::kOk;
    if (::fstat(opened, &lockedStat) != 0) {
      error = StaError::kIo;
    } else if (!S_ISREG(lockedStat.st_mode)) {
      error = StaError::kNotDataFile;
    } else if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
      error = FromErrno(errno);
    } else if (::stat(path.c_str(), &namedStat) == 0 && namedStat.st_dev == lockedStat.st_dev &&
               namedStat.st_ino == lockedStat.st_ino) {
      fd = opened;
      return StaError::kOk;
    }
    ::close(opened);
    if (error != StaError::kOk) return error;
  }
  return StaError::kLocked;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a completed rename survive a power failure; the rename itself has already happened.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      tempPath_(std::move(other.tempPath_)) {
  other.tempPath_.clear();
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    tempPath_ = std::move(other.tempPath_);
    other.tempPath_.clear();
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (base_ != nullptr) ::munmap(base_, size_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  base_ = nullptr;
  size_ = 0;
  tempPath_.clear();
}

StaError MappedFile::Open(const std::string& path, MappedFile& file) {
  MappedFile opened;
  if (const StaError error = OpenLocked(path, O_RDWR, opened.fd_); error != StaError::kOk) return error;
  struct stat status {};
  if (::fstat(opened.fd_, &status) != 0) return StaError::kIo;
  if (const StaError error = opened.Map(std::uint64_t(status.st_size)); error != StaError::kOk) return error;
  file = std::move(opened);
  return StaError::kOk;
}

StaError MappedFile::LockExisting(const std::string& path, MappedFile& file) {
  MappedFile locked;
  const StaError error = OpenLocked(path, O_RDONLY, locked.fd_);
  if (error == StaError::kNotFound) return StaError::kOk;
  if (error == StaError::kOk) file = std::move(locked);
  return error;
}

StaError MappedFile::CreateBeside(const std::string& path, MappedFile& file) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.rfind('/');
  // Short enough for any file system's name limit, whatever the target's name.
  const std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 160);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string tempPath = FolderOf(path) + "/." + stem + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
    const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return FromErrno(errno);
    }
    MappedFile created;
    created.fd_ = fd;
    created.tempPath_ = std::move(tempPath);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return FromErrno(errno);
    file = std::move(created);
    return StaError::kOk;
  }
  return StaError::kIo;
}

std::string MappedFile::Resolve(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

StaError MappedFile::Map(std::uint64_t size) {
  if (size > std::numeric_limits<std::size_t>::max()) return StaError::kOutOfMemory;
  std::byte* base = nullptr;
  if (size > 0) {
    void* mapped = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) return FromErrno(errno);
    base = static_cast<std::byte*>(mapped);
  }
  if (base_ != nullptr) ::munmap(base_, size_);
  base_ = base;
  size_ = std::size_t(size);
  return StaError::kOk;
}

StaError MappedFile::Resize(std::uint64_t size) {
  if (size == size_) return StaError::kOk;
  if (size > std::uint64_t(std::numeric_limits<off_t>::max())) return StaError::kOutOfMemory;
  if (size > size_) {
    if (const int error = ::posix_fallocate(fd_, off_t(size_), off_t(size - size_)); error != 0) {
      return FromErrno(error);
    }
    const std::size_t grownFrom = size_;
    if (const StaError error = Map(size); error != StaError::kOk) return error;
    Prefault(grownFrom);
    return StaError::kOk;
  }
  // Shrink the mapping first: pages beyond the end of a file must not stay mapped.
  if (const StaError error = Map(size); error != StaError::kOk) return error;
  return ::ftruncate(fd_, off_t(size)) == 0 ? StaError::kOk : StaError::kIo;
}

// Faulting the grown part in one call is much cheaper than a page fault per page on first
// write. Only an optimisation: kernels before Linux 5.14 refuse it, and nothing else changes.
void MappedFile::Prefault(std::size_t from) {
#ifdef MADV_POPULATE_WRITE
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  const std::size_t start = from / page * page;
  ::madvise(base_ + start, size_ - start, MADV_POPULATE_WRITE);
#else
  (void)from;
#endif
}

StaError MappedFile::CopyPermissions(const MappedFile& other) {
  struct stat status {};
  if (::fstat(other.fd_, &status) != 0 || ::fchmod(fd_, status.st_mode & 07777) != 0) return StaError::kIo;
  return StaError::kOk;
}

StaError MappedFile::Commit(const std::string& path) {
  if (::fsync(fd_) != 0 || ::rename(tempPath_.c_str(), path.c_str()) != 0) return StaError::kIo;
  tempPath_.clear();
  SyncFolder(FolderOf(path));
  // Writing back to disk left every page clean and write-protected: fault them writable in one
  // call rather than one fault per page on the next writes (a series run writes them all).
  Prefault(0);
  return StaError::kOk;
}

}  // namespace meresszim::statfile
