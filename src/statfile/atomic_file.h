// Durable whole-file replacement for the exchange formats. A new version of a file is written
// into a hidden temporary beside it (".NAME.XXXXXX.tmp"), flushed to the disk, renamed over the
// file and the folder flushed, so that at every moment the path holds either the old file whole
// or the new one whole. A failure anywhere removes the temporary and leaves the old file as it was.
#pragma once

#include "statfile/system_calls.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/file_identity.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// What a commit may replace at its target: anything; nothing (a new file, which never replaces
// a file another program created meanwhile); or only the file we last read or wrote, unaltered
// (a save of another program's that lands while we write stays, and the commit is refused).
struct CommitRule {
  enum class Kind { ReplaceAnything, OnlyIfAbsent, OnlyOver };
  Kind kind = Kind::ReplaceAnything;
  FileIdentity expected;  // with OnlyOver

  static CommitRule IfAbsent() { return {Kind::OnlyIfAbsent, {}}; }
  static CommitRule Over(const FileIdentity& file) { return {Kind::OnlyOver, file}; }
};

class AtomicFile final {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary for `target`. It gets the target's permission bits when the target
  // exists, otherwise those a new file would get.
  StaError Begin(const std::string& target, std::string* detail);

  // Appends bytes; a full disk or a file-size limit reports kDiskFull.
  StaError Write(const void* data, std::size_t size, std::string* detail);
  StaError Write(std::string_view bytes, std::string* detail) {
    return Write(bytes.data(), bytes.size(), detail);
  }

  // Flushes the temporary, puts it in the target's place as `rule` allows and flushes the
  // folder. On success `written` (if given) receives the identity of the new file. A file at the
  // target that the rule does not let us replace stays, and the commit is refused with
  // kFileChanged.
  StaError Commit(std::string* detail, FileIdentity* written = nullptr, const CommitRule& rule = {});

  // Removes the temporary; the target is untouched.
  void Abandon();

  // The temporary's path from Begin until Commit or Abandon, for a writer that fills it through
  // a path of its own (the database engine) rather than through Write.
  const std::string& TemporaryPath() const { return temporary_; }
  const std::string& Target() const { return target_; }

 private:
  static constexpr std::size_t kWriteBufferBytes = 1 << 16;
  StaError Flush(std::string* detail);
  StaError ReplaceIfUnchanged(const FileIdentity& expected, std::string* detail);
  StaError WriteNow(const void* data, std::size_t size, std::string* detail);

  std::string target_;
  std::string temporary_;
  std::string pending_;  // written bytes not yet handed to the system
  int fd_ = -1;
  StaError failed_ = StaError::kOk;  // a write failed: Commit must not publish the file
};

// The name of a temporary of `target`'s, in the same folder; `random` is the six-letter part.
std::string TemporaryPathFor(const std::string& target, std::string_view random);

// Creates a new temporary of `target`'s under a free random name (O_EXCL), open for reading and
// writing with mode 0666 less the umask; its path goes to `path`. -1 with errno on failure.
int CreateTemporaryFor(const std::string& target, std::string& path);

// The temporaries of `target` that are there now: only files named by our own pattern for
// exactly this target (with an engine's journal or log of one).
std::vector<std::string> TemporariesOf(const std::string& target);

// Removes the temporaries of `target` that a killed writer left behind. Call it while holding
// the target.
void RemoveStaleTemporaries(const std::string& target);

// Writes the whole buffer to `target` through an AtomicFile.
StaError WriteFileAtomically(const std::string& target, std::string_view bytes, std::string* detail,
                             FileIdentity* written = nullptr, const CommitRule& rule = {});

// The contents of a large file, in memory that the system may back with huge pages.
using LargeText = std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>>;

// Reads the whole file into `bytes`.
StaError ReadWholeFile(const std::string& path, LargeText& bytes, std::string* detail,
                       FileIdentity* identity = nullptr);

}  // namespace meresszim::statfile
