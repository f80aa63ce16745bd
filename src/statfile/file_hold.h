// Holding a file while the program has it open, the one place for both ways the library does it.
//
// The program's own data files are claimed: a lock on the file's own open description (flock),
// which the database engine's byte-range locks do not see.
//
// An exchange-format file is held by the convention spreadsheets use: a lock file ".~lock.NAME#"
// beside it. LibreOffice shows its user that the file is in use
// when it finds ours, and we refuse a file when we find one of a spreadsheet's.
//
// Excel's owner file "~$NAME" beside a file it has open is honoured the same way: a file with
// one is in use.
//
// Our lock file carries LibreOffice's fields (",user,host,dd.mm.yyyy hh:mm,user;") followed by a
// mark of this program, and we keep an open-file-description lock on it for as long as we hold
// the file. A lock file with our mark that nobody has locked was left by a killed process of ours
// and is taken over; any other lock file means the file is in use.
#pragma once

#include <string>

#include "statfile/status.h"

namespace meresszim::statfile {

// Our claim on the file at `path`, taken before the database engine touches it: an exclusive
// lock for a writer, a shared one for a reader, kept on `fd` until it is closed. Of two processes
// taking the same path at once exactly one gets it, and the other is refused at once (kLocked)
// rather than meeting the first halfway in the engine's lock steps.
StaError ClaimFile(const std::string& path, bool shared, int& fd, std::string* detail);

// The lock file's path for `target`: ".~lock.NAME#" in the same folder.
std::string LockFilePathFor(const std::string& target);

// Whether a writer holds `target`: Excel's owner file is beside it, or a lock file that is not a
// stale one (ours with nobody holding it, or empty for longer than any writer takes).
bool IsHeld(const std::string& target);

// Removes the lock file beside `target` if it is a stale one: what a program of ours killed
// after it put a new data file in place leaves behind.
void RemoveStaleLock(const std::string& target);

// What the lock file beside `target` records, or else Excel's owner file ("~$NAME": the user
// alone); false when there is neither or it cannot be read.
bool ReadLockOwner(const std::string& target, StaLockOwner& owner);

class FileHold final {
 public:
  FileHold() = default;
  ~FileHold();  // releases
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // Takes the hold on `target` (which need not exist yet). kLocked when another program or
  // another hold of ours has it; of several processes taking the same path at once exactly one
  // succeeds.
  StaError Acquire(const std::string& target, std::string* detail);

  // Removes the lock file. Does nothing when nothing is held.
  void Release();

 private:
  std::string lockPath_;
  int fd_ = -1;
};

}  // namespace meresszim::statfile
