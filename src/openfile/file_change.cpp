#include "openfile/file_change.h"

#include "statfile/statfile.h"

namespace meresszim {

FileChange::FileChange(std::int32_t handle)
    : handle_(handle), begun_(StaBeginChange(handle) == 0), ok_(begun_) {}

FileChange::~FileChange() {
  if (begun_ && !committed_) StaRollbackChange(handle_);
}

FileChange& FileChange::Step(bool succeeded) {
  ok_ = ok_ && succeeded;
  return *this;
}

FileChange& FileChange::SetValue(std::int16_t variable, std::int32_t caseNumber, double value) {
  return ok_ ? Step(StaSetData(handle_, variable, caseNumber, value) == 0) : *this;
}

FileChange& FileChange::SetName(std::int16_t variable, const std::string& name) {
  return ok_ ? Step(StaSetVarName(handle_, variable, name.c_str()) == 0) : *this;
}

FileChange& FileChange::AddVariables(std::int16_t after, std::int16_t count) {
  return ok_ ? Step(StaAddVars(handle_, after, count) == 0) : *this;
}

FileChange& FileChange::AddCases(std::int32_t after, std::int32_t count) {
  return ok_ ? Step(StaAddCases(handle_, after, count) == 0) : *this;
}

FileChange& FileChange::SetLabel(const std::string& label) {
  return ok_ ? Step(StaSetFileLabel(handle_, label.c_str()) == 0) : *this;
}

bool FileChange::Commit() {
  committed_ = ok_ && StaCommitChange(handle_) == 0;
  ok_ = committed_;
  return committed_;
}

}  // namespace meresszim
