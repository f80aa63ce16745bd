// The one place that chooses a file's store by its format.
#include "statfile/store.h"

#include "statfile/formats.h"
#include "statfile/sqlite_store.h"
#include "statfile/whole_file_store.h"

namespace meresszim::statfile {
namespace {

bool IsExchangeFormat(const std::string& path, FileFormat& format) {
  const std::optional<FileFormat> found = FormatOfPath(path);
  if (!found || *found == FileFormat::Sta) return false;
  format = *found;
  return true;
}

// A spreadsheet's format we do not read is neither opened as one of our own files nor created
// as one under its name: the user is told to save it as a workbook or CSV.
StaError RefuseUnreadable(const std::string& path, std::string* detail) {
  const std::optional<std::string_view> what = UnreadableSpreadsheet(path);
  if (!what) return StaError::kOk;
  return Fail(StaError::kNotDataFile, detail, std::string(*what) + ", which this program cannot read: save it as .xlsx or CSV");
}

}  // namespace

StaError OpenStore(const std::string& path, Access access, std::unique_ptr<Store>& store, Dataset& data,
                   std::vector<std::int64_t>& ids, std::string* detail) {
  if (const StaError error = RefuseUnreadable(path, detail); error != StaError::kOk) return error;
  if (FileFormat format{}; IsExchangeFormat(path, format)) {
    std::unique_ptr<WholeFileStore> opened;
    if (const StaError error = WholeFileStore::Open(path, format, opened, data, detail, access);
        error != StaError::kOk) {
      return error;
    }
    ids = SequentialIds(data.columns.size());
    store = std::move(opened);
    return StaError::kOk;
  }
  std::unique_ptr<SqliteStore> opened;
  if (const StaError error = SqliteStore::Open(path, access, opened, data, ids, detail); error != StaError::kOk)
    return error;
  store = std::move(opened);
  return StaError::kOk;
}

StaError CreateStore(const std::string& path, const Dataset& data, const std::vector<std::int64_t>& ids,
                     std::unique_ptr<Store>& store, std::string* detail) {
  if (const StaError error = RefuseUnreadable(path, detail); error != StaError::kOk) return error;
  if (FileFormat format{}; IsExchangeFormat(path, format)) {
    std::unique_ptr<WholeFileStore> created;
    if (const StaError error = WholeFileStore::Create(path, format, data, created, detail); error != StaError::kOk)
      return error;
    store = std::move(created);
    return StaError::kOk;
  }
  std::unique_ptr<SqliteStore> created;
  if (const StaError error = SqliteStore::Create(path, data, ids, created, detail); error != StaError::kOk)
    return error;
  store = std::move(created);
  return StaError::kOk;
}

}  // namespace meresszim::statfile
