// The operating-system services the library needs, kept in one place: a file held under an
// exclusive lock and mapped into memory, and the replacement of a file by a new one written
// beside it. mapped_file_posix.cpp implements them for POSIX; a Windows port would add its own
// implementation of this class (LockFileEx, CreateFileMapping, ReplaceFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "statfile/statfile.h"

namespace meresszim::statfile {

class MappedFile final {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();  // unmaps and closes; a temporary file that was never committed is removed

  // Opens an existing regular file for reading and writing, locks it and maps it whole.
  static StaError Open(const std::string& path, MappedFile& file);
  // When `path` names a file, locks it without mapping, to keep anybody else from taking it
  // while it is being replaced. kLocked when another handle or process holds it.
  static StaError LockExisting(const std::string& path, MappedFile& file);
  // Creates an empty, locked file under a new name in the folder of `path`, for Commit().
  static StaError CreateBeside(const std::string& path, MappedFile& file);

  // The path with symbolic links resolved, so that a replacement lands on the real file.
  static std::string Resolve(const std::string& path);

  std::span<std::byte> Bytes() const { return {base_, size_}; }

  // Grows or shrinks the file and its mapping. Growing reserves the disk blocks, so writes
  // through the mapping cannot fail later for want of space.
  StaError Resize(std::uint64_t size);
  // Gives the file the access permissions of `other`.
  StaError CopyPermissions(const MappedFile& other);
  // Flushes this temporary file to disk and renames it to `path`, replacing what was there.
  StaError Commit(const std::string& path);

 private:
  void Release();
  StaError Map(std::uint64_t size);
  void Prefault(std::size_t from);

  int fd_ = -1;
  std::byte* base_ = nullptr;
  std::size_t size_ = 0;
  std::string tempPath_;  // set until a temporary file is committed
};

}  // namespace meresszim::statfile
