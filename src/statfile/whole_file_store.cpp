// Hold, read, check and rewrite: the life of one open exchange-format file.
#include "statfile/whole_file_store.h"

#include "statfile/system_calls.h"

#include <cerrno>

#include "statfile/csv_file.h"
#include "statfile/ods_file.h"
#include "statfile/readstat_file.h"
#include "statfile/xlsx_file.h"

namespace meresszim::statfile {

StaError ReadExchangeFile(const std::string& path, FileFormat format, Dataset& dataset, std::string* detail,
                          FileIdentity* identity) {
  switch (format) {
    case FileFormat::Csv:
      return ReadCsvFile(path, dataset, detail, identity);
    case FileFormat::Sav:
    case FileFormat::Dta:
      return ReadReadStatFile(path, format, dataset, detail, identity);
    case FileFormat::Xlsx:
      return ReadXlsxFile(path, dataset, detail, identity);
    case FileFormat::Ods:
      return ReadOdsFile(path, dataset, detail, identity);
    case FileFormat::Sta:
      break;
  }
  return Fail(StaError::kBadArgument, detail, "not an exchange format");
}

StaError WriteExchangeFile(const std::string& path, FileFormat format, const Dataset& dataset, std::string* detail,
                           FileIdentity* written, std::string_view original, const CommitRule& rule) {
  switch (format) {
    case FileFormat::Csv:
      return WriteCsvFile(path, dataset, detail, written, original, rule);
    case FileFormat::Sav:
    case FileFormat::Dta:
      return WriteReadStatFile(path, format, dataset, detail, written, rule);
    case FileFormat::Xlsx:
      return WriteXlsxFile(path, dataset, detail, written, original, rule);
    case FileFormat::Ods:
      return WriteOdsFile(path, dataset, detail, written, original, rule);
    case FileFormat::Sta:
      break;
  }
  return Fail(StaError::kBadArgument, detail, "not an exchange format");
}

namespace {

// What of an edit a format makes before the file is read again to be written back: an Excel
// workbook's sheet, kept since it was read, so that the sheet's text and the file's bytes are never
// in memory together. ForgetPreparedEdit drops what was not used.
void PrepareEdit(FileFormat format, const Dataset& dataset) {
  if (format == FileFormat::Xlsx) PrepareXlsxEdit(dataset);
}
void ForgetPreparedEdit(FileFormat format) {
  if (format == FileFormat::Xlsx) ForgetPreparedXlsxEdit();
}

}  // namespace

bool EditsInPlace(FileFormat format) noexcept {
  return format == FileFormat::Csv || format == FileFormat::Xlsx || format == FileFormat::Ods;
}

namespace {

// Whether `dataset` could be written back in `format`: checked when a file is opened for writing
// or created, so that what cannot be written is told at once, not at the first commit.
StaError CheckExchangeWritable(FileFormat format, const Dataset& dataset, std::string* detail) {
  if (format == FileFormat::Sav || format == FileFormat::Dta) return CheckReadStatWritable(format, dataset, detail);
  return StaError::kOk;
}

}  // namespace

StaError WholeFileStore::Open(const std::string& path, FileFormat format, std::unique_ptr<WholeFileStore>& store,
                              Dataset& dataset, std::string* detail, Access access) {
  store.reset();
  if (path.empty()) return Fail(StaError::kBadArgument, detail, "no path");
  if (format == FileFormat::Sta) return Fail(StaError::kBadArgument, detail, "not an exchange format");
  if (access == Access::ReadOnly) {
    if (IsHeld(path)) return Fail(StaError::kLocked, detail, LockFilePathFor(path));
    // A writer killed before it let go leaves its lock file, and perhaps a temporary, behind. A
    // reader that finds them tidies up under a hold of its own, where it may write the folder.
    if (AccessPath(LockFilePathFor(path), F_OK) == 0 || !TemporariesOf(path).empty()) {
      FileHold tidying;
      if (tidying.Acquire(path, nullptr) == StaError::kOk) RemoveStaleTemporaries(path);
    }
    std::unique_ptr<WholeFileStore> opened(new WholeFileStore(path, format, access));
    if (const StaError status = ReadExchangeFile(path, format, dataset, detail, &opened->identity_);
        status != StaError::kOk) {
      return status;
    }
    opened->dialect_ = dataset.csvDialect;
    store = std::move(opened);
    return StaError::kOk;
  }
  // Missing or forbidden files are told before a lock file is made beside them.
  if (AccessPath(path, R_OK | W_OK) != 0) return FailErrno(errno, detail, path);
  std::unique_ptr<WholeFileStore> opened(new WholeFileStore(path, format, access));
  if (const StaError status = opened->hold_.Acquire(path, detail); status != StaError::kOk) return status;
  // Every commit puts a new file in this one's place. Another program that holds it so that it
  // could not be replaced (a spreadsheet showing it) is told now, before the caller's work (a
  // whole series run) rather than at its end.
  if (CheckReplaceable(path) != 0) {
    if (errno == EBUSY) return Fail(StaError::kLocked, detail, "another program has " + path + " open");
    return FailErrno(errno, detail, path);
  }
  RemoveStaleTemporaries(path);
  Dataset read;
  read.csvDialect = dataset.csvDialect;
  if (const StaError status = ReadExchangeFile(path, format, read, detail, &opened->identity_);
      status != StaError::kOk) {
    return status;
  }
  if (const StaError status = CheckExchangeWritable(format, read, detail); status != StaError::kOk) return status;
  opened->dialect_ = read.csvDialect;
  dataset = std::move(read);
  store = std::move(opened);
  return StaError::kOk;
}

StaError WholeFileStore::Create(const std::string& path, FileFormat format, const Dataset& dataset,
                                std::unique_ptr<WholeFileStore>& store, std::string* detail) {
  store.reset();
  if (path.empty()) return Fail(StaError::kBadArgument, detail, "no path");
  if (format == FileFormat::Sta) return Fail(StaError::kBadArgument, detail, "not an exchange format");
  if (const StaError status = CheckExchangeWritable(format, dataset, detail); status != StaError::kOk) return status;
  std::unique_ptr<WholeFileStore> created(new WholeFileStore(path, format, Access::ReadWrite));
  if (const StaError status = created->hold_.Acquire(path, detail); status != StaError::kOk) return status;
  RemoveStaleTemporaries(path);
  // What is at the path now is what the first commit may replace, and nothing else.
  created->replacing_ = IdentityOfPath(path, created->identity_, nullptr) == StaError::kOk;
  created->pending_ = std::make_unique<Dataset>(dataset);
  created->dialect_ = dataset.csvDialect;
  store = std::move(created);
  return StaError::kOk;
}

StaError WholeFileStore::Commit(const Dataset& dataset, std::string* detail) {
  if (access_ == Access::ReadOnly) return Fail(StaError::kNoPermission, detail, "opened for reading only");
  if (pending_) {
    const StaError status = Write(dataset, {}, detail);
    if (status == StaError::kOk) pending_.reset();
    return status;
  }
  if (const StaError status = CheckUnchanged(path_, identity_, detail); status != StaError::kOk) return status;
  if (!EditsInPlace(format_)) return Write(dataset, {}, detail);
  PrepareEdit(format_, dataset);
  // The file is read again rather than kept since it was opened: only for the moment of the
  // commit does the program hold it twice. What is read must still be the file we read before.
  LargeText original;
  FileIdentity read;
  StaError status = ReadWholeFile(path_, original, detail, &read);
  if (status == StaError::kOk && !(read == identity_)) {
    status = CheckUnchanged(path_, identity_, detail);
    // What was read is not the file opened, whatever the path holds by now: nothing is written.
    if (status == StaError::kOk) status = Fail(StaError::kFileChanged, detail, "another program wrote to " + path_);
  }
  if (status == StaError::kOk) status = Write(dataset, std::string_view(original.data(), original.size()), detail);
  ForgetPreparedEdit(format_);
  return status;
}

StaError WholeFileStore::Load(Dataset& data, std::vector<std::int64_t>& ids, std::string* detail) {
  Dataset read;
  if (pending_) {
    read = *pending_;
  } else {
    // Only the file we last read or wrote is read again: one another program put in its place
    // is not adopted, nor written over afterwards.
    if (const StaError status = CheckUnchanged(path_, identity_, detail); status != StaError::kOk) return status;
    // A file that does not show its dialect (one column, or a header alone) is still in ours.
    read.csvDialect = dialect_;
    if (const StaError status = ReadExchangeFile(path_, format_, read, detail, &identity_); status != StaError::kOk) {
      return status;
    }
  }
  ids = SequentialIds(read.columns.size());
  data = std::move(read);
  return StaError::kOk;
}

StaError WholeFileStore::Close(std::string*) {
  hold_.Release();
  return StaError::kOk;
}

StaError WholeFileStore::Write(const Dataset& dataset, std::string_view original, std::string* detail) {
  const CommitRule rule = pending_ && !replacing_ ? CommitRule::IfAbsent() : CommitRule::Over(identity_);
  const StaError status = WriteExchangeFile(path_, format_, dataset, detail, &identity_, original, rule);
  if (status == StaError::kOk) dialect_ = dataset.csvDialect;
  return status;
}

}  // namespace meresszim::statfile
