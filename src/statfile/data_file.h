// One open data file, whatever its format: the object behind a handle, also used directly by the
// tools, which need the reasons for failures. The contents are held in memory; every change is
// made there and reaches the file at a commit. Outside a change each call commits at once; a
// change groups calls into one commit, all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/status.h"
#include "statfile/store.h"

namespace meresszim::statfile {

// A new variable of `caseCount` missing cases, named "VAR" followed by its number.
Column MissingVariable(std::size_t number, std::int32_t caseCount);

class DataFile final {
 public:
  // `detail` (if given) receives what the status alone does not say (a column, a line, the
  // system's words). A CSV file that does not show its dialect is read in the one of the user's
  // `decimalSeparator` (see CsvDialectFor).
  static StaError Open(const std::string& path, Access access, std::unique_ptr<DataFile>& file,
                       std::string* detail, char decimalSeparator = '.');
  // Creates a file of contents `data` in the format that `path`'s extension names (.csv, .sav,
  // .dta; a CSV file in data.csvDialect); any other path is one of our own data files. It becomes
  // the file's committed contents at the first commit, with every change made until then.
  static StaError Create(const std::string& path, Dataset data, std::unique_ptr<DataFile>& file,
                         std::string* detail);
  ~DataFile();

  const Dataset& Data() const { return data_; }
  // What the file holds that a commit would lose (Dataset::unkept): while there is any, every
  // commit is refused with kUnsupportedContent, until AcceptLoss.
  const std::vector<StaUnkeptContent>& Unkept() const { return data_.unkept; }
  void AcceptLoss() { lossAccepted_ = true; }
  const std::string& Detail() const { return detail_; }  // of the last failed call
  std::int16_t VarCount() const { return static_cast<std::int16_t>(data_.columns.size()); }
  std::int32_t CaseCount() const { return data_.caseCount; }

  StaError AddVars(std::int16_t position, std::int16_t count);
  StaError AddCases(std::int32_t position, std::int32_t count);
  StaError DeleteCases(std::int32_t first, std::int32_t last);
  StaError SetVarName(std::int16_t var, std::string_view name);
  StaError SetFileLabel(std::string_view label);
  StaError GetVarName(std::int16_t var, std::string_view& name) const;

  StaError GetData(std::int16_t var, std::int32_t caseNo, double& value) const {
    if (const StaError error = CheckCell(var, caseNo); error != StaError::kOk) [[unlikely]]
      return error;
    value = data_.columns[std::size_t(var - 1)].numbers[std::size_t(caseNo - 1)];
    return StaError::kOk;
  }
  StaError SetData(std::int16_t var, std::int32_t caseNo, double value) {
    if (const StaError error = CheckCell(var, caseNo); error != StaError::kOk) [[unlikely]]
      return error;
    data_.columns[std::size_t(var - 1)].numbers[std::size_t(caseNo - 1)] = value;
    MarkDirty(std::size_t(var - 1), caseNo - 1, caseNo - 1);
    return Changed();
  }

  StaError BeginChange();
  StaError CommitChange();
  StaError RollbackChange();
  // Commits a pending creation, abandons an unfinished change and releases the file.
  StaError Close();
  // Closes the file as Close does and hands over its contents without a copy (a tool that only
  // reads a large file holds it once); every later call fails.
  Dataset CloseTakingData();

 private:
  DataFile(std::unique_ptr<Store> store, Dataset data, std::vector<std::int64_t> ids, bool pending);

  StaError CheckCell(std::int16_t var, std::int32_t caseNo) const {
    if (broken_ != StaError::kOk) [[unlikely]]
      return broken_;
    if (var < 1 || var > VarCount()) [[unlikely]]
      return StaError::kBadVariable;
    if (caseNo < 1 || caseNo > data_.caseCount) [[unlikely]]
      return StaError::kBadCase;
    if (data_.columns[std::size_t(var - 1)].kind != ColumnKind::Number) [[unlikely]]
      return StaError::kTextVariable;
    return StaError::kOk;
  }
  void MarkDirty(std::size_t column, std::int32_t first, std::int32_t last) {
    ColumnChange& change = changes_.columns[column];
    if (change.dirtyFirst < 0 || first < change.dirtyFirst) change.dirtyFirst = first;
    if (last > change.dirtyLast) change.dirtyLast = last;
    dirty_ = true;
  }
  void MarkAllDirtyFrom(std::int32_t first);
  StaError Changed() { return inChange_ ? StaError::kOk : Commit(); }
  StaError Commit();
  StaError Reload();
  // Starts the record of changes afresh for columns of these identities, as last committed.
  void TakeIds(const std::vector<std::int64_t>& ids);

  std::unique_ptr<Store> store_;
  Dataset data_;
  Changes changes_;  // ids of the columns and what changed since the last commit
  std::int64_t nextId_ = 1;
  bool dirty_ = false;
  bool pendingCreation_ = false;  // a created file not yet committed
  bool inChange_ = false;
  bool lossAccepted_ = false;
  StaError broken_ = StaError::kOk;  // set when the contents in memory could not be trusted
  std::string detail_;
};

}  // namespace meresszim::statfile
