// One running program per user and machine: the first start holds a lock file, and a second
// start finds it held and says so, rather than opening a second window that measures beside the
// first. The lock lies in a folder of this machine's own (the user's runtime folder, or the
// temporary folder on Windows), so that a home folder shared by lab machines does not keep a
// student from starting the program on a second machine. A lock that a crashed program left is
// taken over.
#pragma once

#include <memory>
#include <string>

#include "platform/user_message.h"

class QLockFile;

namespace meresszim {

class RunningProgramLock final {
 public:
  // Takes the lock file at `path` (RunningProgramLockPath() for the program).
  explicit RunningProgramLock(const std::string& path);
  ~RunningProgramLock();
  RunningProgramLock(const RunningProgramLock&) = delete;
  RunningProgramLock& operator=(const RunningProgramLock&) = delete;

  // False when another living program holds the lock. A lock that cannot be made at all (a
  // folder that cannot be written) keeps nobody from starting: the lock is then not held, and
  // this says true.
  bool Taken() const { return taken_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  bool taken_ = false;
};

std::string RunningProgramLockPath();

// What a second start shows before it ends.
UserMessage AlreadyRunningMessage();

}  // namespace meresszim
