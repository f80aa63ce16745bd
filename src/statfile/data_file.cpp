/*
 * Holds one data file's contents in memory and writes them to the file through its Store. Each
 * editing call checks its arguments, changes data_, and records in changes_ which columns, case
 * ranges, names or label changed. It then commits at once, unless a change opened by BeginChange
 * is still open. A failed commit reloads the last committed contents; for a file not yet created,
 * it marks the handle broken instead. Once broken_ is set, every call returns it. Close rolls back
 * an open change, commits what is pending and releases the store.
 */
#include "statfile/data_file.h"

#include <algorithm>
#include <unordered_set>

#include "statfile/formats.h"
#include "statfile/names.h"

namespace meresszim::statfile {

// caseCount is turned into a size, so it must not be negative; with 0 the column holds no values.
Column MissingVariable(std::size_t number, std::int32_t caseCount) {
  Column column;
  column.name = "VAR" + std::to_string(number);
  column.numbers.assign(std::size_t(caseCount), kStaMissing);
  return column;
}

DataFile::DataFile(std::unique_ptr<Store> store, Dataset data, std::vector<std::int64_t> ids, bool pending)
    : store_(std::move(store)), data_(std::move(data)), pendingCreation_(pending) {
  TakeIds(ids);
}

// Each column's record takes the id at its position. nextId_ only grows (ids 3 and 7 make it at
// least 8), so a column added later never reuses an id, even after a reload.
void DataFile::TakeIds(const std::vector<std::int64_t>& ids) {
  changes_ = Changes{};
  changes_.columns.resize(ids.size());
  for (std::size_t c = 0; c < ids.size(); ++c) {
    changes_.columns[c].id = ids[c];
    nextId_ = std::max(nextId_, ids[c] + 1);
  }
}

DataFile::~DataFile() { Close(); }

StaError DataFile::Open(const std::string& path, Access access, std::unique_ptr<DataFile>& file,
                        std::string* detail, char decimalSeparator) {
  if (detail != nullptr) detail->clear();
  Dataset data;
  data.csvDialect = CsvDialectFor(decimalSeparator);
  std::vector<std::int64_t> ids;
  std::unique_ptr<Store> store;
  // The dialect is set before loading, so a CSV file that does not show its own is read in the
  // user's.
  if (const StaError error = OpenStore(path, access, store, data, ids, detail); error != StaError::kOk) return error;
  file.reset(new DataFile(std::move(store), std::move(data), std::move(ids), false));
  return StaError::kOk;
}

StaError DataFile::Create(const std::string& path, Dataset data, std::unique_ptr<DataFile>& file,
                          std::string* detail) {
  if (detail != nullptr) detail->clear();
  // Everything is checked before the store creates anything on disk.
  if (data.columns.size() > std::size_t(kStaMaxVars) || data.caseCount < 0) return StaError::kBadCount;
  std::unordered_set<std::string> names;
  for (const Column& column : data.columns) {
    if (!IsValidName(column.name)) {
      // The pointer difference plus one is the column's 1-based position: the third column gives
      // 3.
      return Fail(StaError::kBadName, detail, "the name of column " + std::to_string(&column - data.columns.data() + 1));
    }
    // Nothing is written that a reader would refuse, and no format tells two of one name apart.
    if (!names.insert(FoldedName(column.name)).second) {
      return Fail(StaError::kBadName, detail, "two columns are named \"" + column.name + "\"");
    }
    const std::size_t values =
        column.kind == ColumnKind::Number ? column.numbers.size() : column.texts.size();
    // Each column must hold exactly caseCount values in the vector of its own kind.
    if (values != std::size_t(data.caseCount)) return StaError::kBadArgument;
  }
  std::vector<std::int64_t> ids = SequentialIds(data.columns.size());
  std::unique_ptr<Store> store;
  if (const StaError error = CreateStore(path, data, ids, store, detail); error != StaError::kOk) return error;
  // A pending creation is written at the first commit even with nothing dirty, and a failed first
  // commit breaks the handle instead of reloading.
  file.reset(new DataFile(std::move(store), std::move(data), std::move(ids), true));
  return StaError::kOk;
}

StaError DataFile::AddVars(std::int16_t position, std::int16_t count) {
  if (broken_ != StaError::kOk) return broken_;
  // position is a 0-based insertion point: 0 puts the new variables first, VarCount() puts them
  // last.
  if (position < 0 || position > VarCount()) return StaError::kBadVariable;
  if (count < 1 || int(VarCount()) + count > kStaMaxVars) return StaError::kBadCount;
  std::vector<Column> added;
  std::vector<ColumnChange> addedChanges;
  // "VAR" and the new number, or the next number that no other variable's name has taken: the
  // library never writes two variables of one name, and a reader refuses a file that has them.
  const auto taken = [&](const std::string& name) {
    const auto same = [&](const Column& column) { return SameNameIgnoringCase(column.name, name); };
    return std::any_of(data_.columns.begin(), data_.columns.end(), same) ||
           std::any_of(added.begin(), added.end(), same);
  };
  std::size_t number = std::size_t(position);
  for (int k = 1; k <= count; ++k) {
    // The number never falls below the previous one. For example, with position 2, count 2 and
    // VAR3 taken: k=1 gives 3, which is taken, so 4; k=2 gives max(5, 4) = 5.
    number = std::max(number + 1, std::size_t(position + k));
    while (taken("VAR" + std::to_string(number))) ++number;
    added.push_back(MissingVariable(number, data_.caseCount));
    // Every case of the new column is dirty; with no cases, the range is -1 to -1.
    addedChanges.push_back({nextId_++, data_.caseCount > 0 ? 0 : -1, data_.caseCount - 1});
  }
  // Columns and their change records are inserted at the same position, so the two vectors stay
  // parallel index by index.
  data_.columns.insert(data_.columns.begin() + position, std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
  changes_.columns.insert(changes_.columns.begin() + position, addedChanges.begin(), addedChanges.end());
  changes_.variables = true;
  dirty_ = true;
  return Changed();
}

void DataFile::MarkAllDirtyFrom(std::int32_t first) {
  for (std::size_t c = 0; c < data_.columns.size(); ++c)
    MarkDirty(c, first, std::max(first, data_.caseCount - 1));
  dirty_ = true;
}

StaError DataFile::AddCases(std::int32_t position, std::int32_t count) {
  if (broken_ != StaError::kOk) return broken_;
  // Here position is 0-based: caseCount appends. The sum is taken in 64 bits, so it cannot
  // overflow.
  if (position < 0 || position > data_.caseCount) return StaError::kBadCase;
  if (count < 1 || std::int64_t(data_.caseCount) + count > kStaMaxCases) return StaError::kBadCount;
  for (Column& column : data_.columns) {
    if (column.kind == ColumnKind::Number) {
      column.numbers.insert(column.numbers.begin() + position, std::size_t(count), kStaMissing);
    } else {
      column.texts.insert(column.texts.begin() + position, std::size_t(count), std::string());
    }
  }
  data_.caseCount += count;
  MarkAllDirtyFrom(position);
  return Changed();
}

StaError DataFile::DeleteCases(std::int32_t first, std::int32_t last) {
  if (broken_ != StaError::kOk) return broken_;
  // Cases are 1-based and inclusive: first 2 and last 4 erase vector indices 1 to 3, three cases.
  if (first < 1 || last < first || last > data_.caseCount) return StaError::kBadCase;
  for (Column& column : data_.columns) {
    if (column.kind == ColumnKind::Number) {
      column.numbers.erase(column.numbers.begin() + (first - 1), column.numbers.begin() + last);
    } else {
      column.texts.erase(column.texts.begin() + (first - 1), column.texts.begin() + last);
    }
  }
  data_.caseCount -= last - first + 1;
  // The cases after the gap move up, so every column differs from index first-1 on.
  MarkAllDirtyFrom(first - 1);
  return Changed();
}

StaError DataFile::SetVarName(std::int16_t var, std::string_view name) {
  if (broken_ != StaError::kOk) return broken_;
  if (var < 1 || var > VarCount()) return StaError::kBadVariable;
  if (!IsValidName(name)) return StaError::kBadName;
  for (std::size_t c = 0; c < data_.columns.size(); ++c) {
    // The variable's own name is skipped, so it may be renamed to another case of the same name.
    if (c != std::size_t(var - 1) && SameNameIgnoringCase(data_.columns[c].name, name)) return StaError::kBadName;
  }
  data_.columns[std::size_t(var - 1)].name = std::string(name);
  changes_.variables = true;
  dirty_ = true;
  return Changed();
}

StaError DataFile::SetFileLabel(std::string_view label) {
  if (broken_ != StaError::kOk) return broken_;
  if (!IsValidName(label)) return StaError::kBadName;  // the same rule as a name's: UTF-8, no NUL
  data_.fileLabel = std::string(label);
  changes_.label = true;
  dirty_ = true;
  return Changed();
}

StaError DataFile::GetVarName(std::int16_t var, std::string_view& name) const {
  if (broken_ != StaError::kOk) return broken_;
  if (var < 1 || var > VarCount()) return StaError::kBadVariable;
  // The view refers to the column's own string and follows it through later renames or moves.
  name = data_.columns[std::size_t(var - 1)].name;
  return StaError::kOk;
}

StaError DataFile::BeginChange() {
  if (broken_ != StaError::kOk) return broken_;
  if (inChange_) return StaError::kBadArgument;  // changes do not nest
  inChange_ = true;
  return StaError::kOk;
}

StaError DataFile::CommitChange() {
  // Outside a change, a broken handle reports why it broke rather than kBadArgument.
  if (!inChange_) return broken_ != StaError::kOk ? broken_ : StaError::kBadArgument;
  inChange_ = false;
  return Commit();
}

StaError DataFile::RollbackChange() {
  if (!inChange_) return broken_ != StaError::kOk ? broken_ : StaError::kBadArgument;
  inChange_ = false;
  // With nothing dirty, memory already matches the file; otherwise rereading the store drops the
  // change's edits.
  if (!dirty_) return StaError::kOk;
  return Reload();
}

StaError DataFile::Commit() {
  if (broken_ != StaError::kOk) return broken_;
  // A pending creation is committed even without edits, so the created file gets written.
  if (!dirty_ && !pendingCreation_) return StaError::kOk;
  // Nothing the file holds is dropped without its user's word.
  const StaError error =
      !data_.unkept.empty() && !lossAccepted_
          ? Fail(StaError::kUnsupportedContent, &detail_,
                 "writing the file would lose what it holds beyond what this program keeps: " +
                     UnkeptContentText(data_.unkept))
          : store_->Commit(data_, changes_, &detail_);
  if (error != StaError::kOk && pendingCreation_) {
    broken_ = error;  // the file never came into being
    return error;
  }
  if (error != StaError::kOk) {
    // The file keeps its last committed contents; so does the memory, or the handle is unusable.
    const std::string why = detail_;
    // If Reload fails, it sets broken_ itself; the commit's error is returned either way.
    Reload();
    detail_ = why;
    return error;
  }
  // Cleared only on success, so a later commit still writes everything changed since the last one
  // that succeeded.
  for (ColumnChange& change : changes_.columns) change.dirtyFirst = change.dirtyLast = -1;
  changes_.variables = false;
  changes_.label = false;
  dirty_ = false;
  pendingCreation_ = false;
  return StaError::kOk;
}

StaError DataFile::Reload() {
  std::vector<std::int64_t> ids;
  Dataset data;
  if (const StaError error = store_->Load(data, ids, &detail_); error != StaError::kOk) {
    broken_ = error;
    return error;
  }
  data_ = std::move(data);
  // The store's ids restart the change record, matching the reloaded columns.
  TakeIds(ids);
  dirty_ = false;
  return StaError::kOk;
}

Dataset DataFile::CloseTakingData() {
  Close();
  // Set after Close, which reports kOk once store_ is gone; Close's own status is dropped.
  broken_ = StaError::kBadHandle;
  Dataset data = std::move(data_);
  data_ = Dataset{};
  return data;
}

StaError DataFile::Close() {
  if (!store_) return StaError::kOk;  // closed already
  // An open change is rolled back first, so its edits never reach the file.
  if (inChange_) RollbackChange();
  StaError error = Commit();
  std::string detail;
  // A commit failure is reported before a failure to close the store.
  if (const StaError closed = store_->Close(&detail); error == StaError::kOk && closed != StaError::kOk) {
    error = closed;
    detail_ = detail;
  }
  // With store_ empty, a second Close, such as the destructor's, returns at once.
  store_.reset();
  return error;
}

}  // namespace meresszim::statfile
