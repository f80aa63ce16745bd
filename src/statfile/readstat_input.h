// The input side of ReadStat's parsers, through a buffer: its own handlers read a file a few
// bytes at a time, one system call each. Opening refuses what is not a regular file (a FIFO or
// a device behind a name would block or never end). Patches show the parser other bytes than
// the file's at a few places (readstat_sav_records.h says why).
#pragma once

#include <readstat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "statfile/readstat_sav_records.h"
#include "statfile/status.h"

namespace meresszim::statfile {

class BufferedInput final {
 public:
  BufferedInput() = default;
  ~BufferedInput();
  BufferedInput(const BufferedInput&) = delete;
  BufferedInput& operator=(const BufferedInput&) = delete;

  // Makes `parser` read through this object.
  void Attach(readstat_parser_t* parser);

  // The parser sees these bytes instead of the file's.
  void SetPatches(std::vector<BytePatch> patches) { patches_ = std::move(patches); }

  // Why the last open failed: kNotDataFile for a file that is not regular, else from errno.
  StaError OpenFailure() const { return openFailure_; }
  const std::string& OpenFailureDetail() const { return openFailureDetail_; }

 private:
  static int Open(const char* path, void* self);
  static int Close(void* self);
  static readstat_off_t Seek(readstat_off_t offset, readstat_io_flags_t whence, void* self);
  static ssize_t Read(void* buffer, std::size_t size, void* self);
  static readstat_error_t Update(long, readstat_progress_handler, void*, void*) { return READSTAT_OK; }
  void ApplyPatches(char* bytes, readstat_off_t start, std::size_t size) const;

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;     // next unread byte in buffer_
  std::size_t end_ = 0;       // end of the bytes held in buffer_
  readstat_off_t filePos_ = 0;  // the file offset just after buffer_[end_ - 1]
  std::vector<BytePatch> patches_;
  StaError openFailure_ = StaError::kOk;
  std::string openFailureDetail_;
};

}  // namespace meresszim::statfile
