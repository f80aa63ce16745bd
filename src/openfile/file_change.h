// One change to the open data file, which reaches the file whole or not at all: it begins when
// made, Commit() commits it, and going out of scope uncommitted (an early return, a failed step)
// rolls it back. Every write of the program to a data file goes through one. A step after a
// failed one does nothing, so a change reads as its steps and one Commit().
#pragma once

#include <cstdint>
#include <string>

namespace meresszim {

class FileChange final {
 public:
  explicit FileChange(std::int32_t handle);
  ~FileChange();
  FileChange(const FileChange&) = delete;
  FileChange& operator=(const FileChange&) = delete;

  // Whether every step so far (the beginning included) succeeded.
  bool ok() const { return ok_; }

  FileChange& SetValue(std::int16_t variable, std::int32_t caseNumber, double value);
  FileChange& SetName(std::int16_t variable, const std::string& name);
  // `count` new variables after `after`, and new cases after `after`.
  FileChange& AddVariables(std::int16_t after, std::int16_t count);
  FileChange& AddCases(std::int32_t after, std::int32_t count);
  FileChange& SetLabel(const std::string& label);

  // Commits the change; false when a step or the commit failed. The library's last error tells
  // why until the change is rolled back, at the end of its scope.
  bool Commit();

 private:
  std::int32_t handle_;
  bool begun_;
  bool ok_;
  bool committed_ = false;
};

}  // namespace meresszim
