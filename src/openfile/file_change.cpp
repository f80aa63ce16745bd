/*
 * Wraps the library's begin, commit and rollback around a chain of writes. ok_ starts as whether
 * the change began, and the first failing step clears it for good. Later steps and Commit then
 * never reach the library, and a change that began is rolled back by the destructor.
 */
#include "openfile/file_change.h"

#include "statfile/statfile.h"

namespace meresszim {

FileChange::FileChange(std::int32_t handle)
    : handle_(handle), begun_(StaBeginChange(handle) == 0), ok_(begun_) {}

FileChange::~FileChange() {
  if (begun_ && !committed_) StaRollbackChange(handle_);
}

FileChange& FileChange::SetValue(std::int16_t variable, std::int32_t caseNumber, double value) {
  if (ok_) ok_ = StaSetData(handle_, variable, caseNumber, value) == 0;
  return *this;
}

FileChange& FileChange::SetName(std::int16_t variable, const std::string& name) {
  if (ok_) ok_ = StaSetVarName(handle_, variable, name.c_str()) == 0;
  return *this;
}

FileChange& FileChange::AddVariables(std::int16_t after, std::int16_t count) {
  if (ok_) ok_ = StaAddVars(handle_, after, count) == 0;
  return *this;
}

FileChange& FileChange::AddCases(std::int32_t after, std::int32_t count) {
  if (ok_) ok_ = StaAddCases(handle_, after, count) == 0;
  return *this;
}

FileChange& FileChange::SetLabel(const std::string& label) {
  if (ok_) ok_ = StaSetFileLabel(handle_, label.c_str()) == 0;
  return *this;
}

bool FileChange::Commit() {
  // A failed step skips the commit, and committed_ stays false, so the destructor rolls the change
  // back.
  committed_ = ok_ && StaCommitChange(handle_) == 0;
  ok_ = committed_;
  return committed_;
}

}  // namespace meresszim
