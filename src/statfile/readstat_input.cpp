// Buffered file input for ReadStat's parsers; see readstat_input.h.
#include "statfile/readstat_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "statfile/formats.h"
#include "statfile/system_calls.h"

namespace meresszim::statfile {

namespace {
// Size of the read buffer. A request with at least this many bytes still to fill bypasses it in
// Read and goes straight into the caller's memory.
constexpr std::size_t kBufferBytes = 1 << 16;
}

// Close resets fd_ to -1, so closing here is harmless after ReadStat's own close handler has
// already run.
BufferedInput::~BufferedInput() { Close(this); }

// Only `this` is registered as the io context, so this object must outlive every parse that runs
// through `parser`.
void BufferedInput::Attach(readstat_parser_t* parser) {
  readstat_set_open_handler(parser, Open);
  readstat_set_close_handler(parser, Close);
  readstat_set_seek_handler(parser, Seek);
  readstat_set_read_handler(parser, Read);
  readstat_set_update_handler(parser, Update);
  readstat_set_io_ctx(parser, this);
}

int BufferedInput::Open(const char* path, void* opaque) {
  auto& self = *static_cast<BufferedInput*>(opaque);
  // Closes any descriptor left by an earlier open, so that opening twice does not leak the first
  // descriptor.
  Close(opaque);
  // Without blocking: a FIFO opens at once, and is then refused as not a regular file.
  const int fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    self.openFailure_ = FailErrno(errno, &self.openFailureDetail_, path);
    return -1;
  }
  struct stat info {};
  // A failed fstat is refused like a non-regular file. ReadReadStatFile reports the recorded
  // failure when the parse ends with READSTAT_ERROR_OPEN.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    self.openFailure_ = Fail(StaError::kNotDataFile, &self.openFailureDetail_, std::string(path) + " is not a regular file");
    return -1;
  }
  self.fd_ = fd;
  // Each open starts with an empty buffer at offset 0, so no bytes from an earlier file can be
  // served.
  self.buffer_.resize(kBufferBytes);
  self.begin_ = self.end_ = 0;
  self.filePos_ = 0;
  return fd;
}

int BufferedInput::Close(void* opaque) {
  auto& self = *static_cast<BufferedInput*>(opaque);
  if (self.fd_ < 0) return 0;
  const int result = ::close(self.fd_);
  self.fd_ = -1;
  return result;
}

readstat_off_t BufferedInput::Seek(readstat_off_t offset, readstat_io_flags_t whence, void* opaque) {
  auto& self = *static_cast<BufferedInput*>(opaque);
  // The buffer holds file bytes [filePos_ - end_, filePos_). For example, with filePos_ 65536,
  // end_ 65536 and begin_ 100, bufferStart is 0 and position is 100; SEEK_CUR +50 then gives
  // target 150 and begin_ 150 without calling lseek.
  const readstat_off_t bufferStart = self.filePos_ - readstat_off_t(self.end_);
  const readstat_off_t position = self.filePos_ - readstat_off_t(self.end_ - self.begin_);
  readstat_off_t target = -1;
  // For SEEK_END the target stays -1, which is below bufferStart, so that case always goes to
  // lseek.
  if (whence == READSTAT_SEEK_SET) target = offset;
  if (whence == READSTAT_SEEK_CUR) target = position + offset;
  // A target inside the bytes held is reached without a system call.
  if (target >= bufferStart && target <= self.filePos_) {
    self.begin_ = std::size_t(target - bufferStart);
    return target;
  }
  const readstat_off_t reached = whence == READSTAT_SEEK_END ? ::lseek(self.fd_, offset, SEEK_END)
                                                             : ::lseek(self.fd_, target, SEEK_SET);
  if (reached < 0) return -1;
  // After a real seek the held bytes no longer follow the offset, so they are dropped.
  self.begin_ = self.end_ = 0;
  self.filePos_ = reached;
  return reached;
}

// Copies the overlap of each patch with the file range [start, start + size). For example, a
// 4-byte patch at offset 10 and a read of 8 bytes at 12 give from 12 and to 14, so the patch's
// bytes 2 and 3 land in bytes[0] and bytes[1].
void BufferedInput::ApplyPatches(char* bytes, readstat_off_t start, std::size_t size) const {
  const readstat_off_t end = start + readstat_off_t(size);
  for (const BytePatch& patch : patches_) {
    const readstat_off_t from = std::max<readstat_off_t>(patch.offset, start);
    const readstat_off_t to =
        std::min<readstat_off_t>(patch.offset + readstat_off_t(patch.bytes.size()), end);
    if (from < to)
      std::memcpy(bytes + (from - start), patch.bytes.data() + (from - patch.offset), std::size_t(to - from));
  }
}

ssize_t BufferedInput::Read(void* out, std::size_t size, void* opaque) {
  auto& self = *static_cast<BufferedInput*>(opaque);
  auto* bytes = static_cast<char*>(out);
  std::size_t done = 0;
  // Loops until `size` bytes are copied or end of file. A short count means end of file.
  while (done < size) {
    if (self.begin_ == self.end_) {
      // A large request goes straight to the caller's memory.
      const bool direct = size - done >= self.buffer_.size();
      ssize_t got = 0;
      do got = direct ? ::read(self.fd_, bytes + done, size - done) : ::read(self.fd_, self.buffer_.data(), self.buffer_.size());
      while (got < 0 && errno == EINTR);
      // An error after some bytes were copied returns the bytes already copied, so they are not
      // lost.
      if (got < 0) return done > 0 ? ssize_t(done) : -1;
      if (got == 0) break;
      // Runs before filePos_ advances, because filePos_ is still the file offset of the first byte
      // just read.
      self.ApplyPatches(direct ? bytes + done : self.buffer_.data(), self.filePos_, std::size_t(got));
      self.filePos_ += got;
      if (direct) {
        // The buffer is left empty, so Seek's in-buffer test can match only the offset filePos_
        // itself.
        self.begin_ = self.end_ = 0;
        done += std::size_t(got);
        continue;
      }
      self.begin_ = 0;
      self.end_ = std::size_t(got);
    }
    const std::size_t take = std::min(size - done, self.end_ - self.begin_);
    std::memcpy(bytes + done, self.buffer_.data() + self.begin_, take);
    self.begin_ += take;
    done += take;
  }
  return ssize_t(done);
}

}  // namespace meresszim::statfile
