// The public functions: a table from handles to open files, and the
// boundary where statuses are made and no exception passes.
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "statfile/data_file.h"
#include "statfile/file_hold.h"
#include "statfile/formats.h"
#include "statfile/names.h"

using meresszim::statfile::Access;
using meresszim::statfile::DataFile;

namespace {

// The open files by handle.
struct HandleTable final {
  // Each entry owns its DataFile, so erasing an entry destroys the open file object; the map is
  // searched only when the cached pointer below cannot answer.
  std::map<StaHandle, std::unique_ptr<DataFile>> files;
  // It is incremented before each new entry is stored, so the first handle is 1 and 0 stays free
  // to mean failure; RegisterOpened refuses to go past the largest StaHandle instead of wrapping.
  StaHandle lastHandle = 0;  // handles count up and are never issued twice
  // The file of the last handle used: a series run calls millions of times with one handle.
  StaHandle recentHandle = 0;
  DataFile* recentFile = nullptr;

  // A call with the cached handle returns the cached pointer without searching the map. A miss
  // leaves the cache as it was and gives null. StaCloseFile nulls recentFile, which forces the
  // next call to search again rather than return a destroyed file.
  DataFile* Find(StaHandle handle) {
    if (handle != recentHandle || recentFile == nullptr) {
      const auto found = files.find(handle);
      if (found == files.end()) return nullptr;
      recentHandle = handle;
      recentFile = found->second.get();
    }
    return recentFile;
  }
};

// A function-local static is built on first use, so the table exists before any public function
// reads it, whatever the order in which translation units are initialised.
HandleTable& TheHandleTable() {
  static HandleTable table;
  return table;
}

// StaError's underlying type is StaStatus, so the cast keeps every value: kOk becomes 0 and each
// failure keeps its enumerator's number.
StaStatus ToStatus(StaError error) { return static_cast<StaStatus>(error); }

struct Failure final {
  StaError error = StaError::kOk;
  std::string detail;
};
// Both records are per thread. lastOpenFailure changes only through opens and creates; lastFailure
// is updated by every failing call, opens included.
thread_local Failure lastOpenFailure;
thread_local Failure lastFailure;

// kOk leaves lastFailure untouched, so StaLastError keeps reporting the last call that failed.
// Copying the detail can throw; the copy is then dropped but the error is still stored, which
// keeps the function noexcept. It returns its argument so callers can wrap a status in it.
StaError Remembered(StaError error, const std::string& detail) noexcept {
  if (error == StaError::kOk) return error;
  lastFailure.error = error;
  try {
    lastFailure.detail = detail;
  } catch (...) {
    lastFailure.detail.clear();
  }
  return error;
}

// The common path for calls on an open file: it finds the file, runs the action, records any
// failure with the file's own detail, and turns a thrown bad_alloc or any other exception into
// kOutOfMemory or kInternal, so nothing escapes the noexcept boundary.
template <class Action>
StaStatus WithFile(StaHandle handle, Action&& action) noexcept {
  try {
    HandleTable& table = TheHandleTable();
    DataFile* file = table.Find(handle);
    // There is no file to ask for a detail, so a bad handle is recorded with an empty one.
    if (file == nullptr) return ToStatus(Remembered(StaError::kBadHandle, {}));
    const StaError error = action(*file);
    if (error != StaError::kOk) [[unlikely]]
      Remembered(error, file->Detail());
    return ToStatus(error);
  } catch (const std::bad_alloc&) {
    return ToStatus(Remembered(StaError::kOutOfMemory, {}));
  } catch (...) {
    return ToStatus(Remembered(StaError::kInternal, {}));
  }
}

template <class Opener>
StaHandle RegisterOpened(const char* path, Opener&& open) noexcept {
  // The reset means a successful open leaves kOk with an empty detail for StaLastOpenError.
  lastOpenFailure = {};
  if (path == nullptr || *path == '\0') {
    lastOpenFailure.error = StaError::kBadArgument;
    return 0;
  }
  try {
    HandleTable& table = TheHandleTable();
    // Once every handle number has been issued, opens fail with kBadCount, because issuing another
    // would reuse or wrap a handle.
    if (table.lastHandle == std::numeric_limits<StaHandle>::max()) {
      lastOpenFailure.error = StaError::kBadCount;
      return 0;
    }
    std::unique_ptr<DataFile> file;
    // The opener writes its detail straight into lastOpenFailure. A failed open never reaches the
    // increment, so it uses up no handle number.
    if (const StaError error = open(std::string(path), file, &lastOpenFailure.detail);
        error != StaError::kOk) {
      lastOpenFailure.error = error;
      return 0;
    }
    table.files.emplace(++table.lastHandle, std::move(file));
    // The opener may have left a detail even on success; clearing it keeps kOk paired with an
    // empty text.
    lastOpenFailure.detail.clear();
    return table.lastHandle;
  } catch (const std::bad_alloc&) {
    lastOpenFailure.error = StaError::kOutOfMemory;
  } catch (...) {
    lastOpenFailure.error = StaError::kInternal;
  }
  return 0;
}

template <class Opener>
StaHandle Register(const char* path, Opener&& open) noexcept {
  // This copies the open's outcome into lastFailure as well, so StaLastError also reports a failed
  // open. After a success the error is kOk, and the earlier failure stays recorded.
  const StaHandle handle = RegisterOpened(path, open);
  Remembered(lastOpenFailure.error, lastOpenFailure.detail);
  return handle;
}

}  // namespace

// A status that matches no case drops out of the switch to the fallback text, which covers any
// integer passed in from outside.
const char* StaErrorMessage(StaStatus status) noexcept {
  switch (static_cast<StaError>(status)) {
    case StaError::kOk:
      return "success";
    case StaError::kBadHandle:
      return "the handle does not stand for an open file";
    case StaError::kBadArgument:
      return "a required argument is missing";
    case StaError::kBadVariable:
      return "no such variable";
    case StaError::kBadCase:
      return "no such case";
    case StaError::kBadCount:
      return "the count is outside the limits of the file";
    case StaError::kBadName:
      return "the variable name is too long, not UTF-8, holds a NUL character, or another variable bears it";
    case StaError::kNotFound:
      return "the file does not exist";
    case StaError::kLocked:
      return "the file is open elsewhere";
    case StaError::kNotDataFile:
      return "not a data file";
    case StaError::kUnsupportedVersion:
      return "the data file has a format version this program does not read";
    case StaError::kCorrupt:
      return "the data file is damaged";
    case StaError::kNoPermission:
      return "permission denied";
    case StaError::kDiskFull:
      return "the disk is full";
    case StaError::kFileChanged:
      return "another program replaced, truncated or removed the file while it was open";
    case StaError::kTextVariable:
      return "the variable holds text, not numbers";
    case StaError::kUnsupportedContent:
      return "the file holds content this program cannot keep";
    case StaError::kIo:
      return "the operating system refused to read, write or replace the file";
    case StaError::kOutOfMemory:
      return "not enough memory";
    case StaError::kInternal:
      return "internal error";
  }
  return "unknown status";
}

StaHandle StaOpenFile(const char* path, char decimalSeparator) noexcept {
  return Register(path,
                  [&](const std::string& resolved, std::unique_ptr<DataFile>& file, std::string* detail) {
                    return DataFile::Open(resolved, Access::ReadWrite, file, detail, decimalSeparator);
                  });
}

StaHandle StaCreateFile(std::int16_t nVars, std::int32_t nCases, const char* path, char decimalSeparator) noexcept {
  return Register(path,
                  [&](const std::string& resolved, std::unique_ptr<DataFile>& file, std::string* detail) {
                    // Negative counts are refused inside the opener, so the error lands in
                    // lastOpenFailure like any other failed create. Zero variables or zero cases
                    // are accepted.
                    if (nVars < 0 || nCases < 0) return StaError::kBadCount;
                    meresszim::statfile::Dataset data;
                    data.caseCount = nCases;
                    data.csvDialect = meresszim::statfile::CsvDialectFor(decimalSeparator);
                    // Columns are built in order from number 1 to nVars, each with nCases cells,
                    // so nVars = 3 and nCases = 5 gives three missing columns of five cases.
                    for (int v = 1; v <= nVars; ++v) {
                      data.columns.push_back(meresszim::statfile::MissingVariable(std::size_t(v), nCases));
                    }
                    return DataFile::Create(resolved, std::move(data), file, detail);
                  });
}

// The entry is removed before Close runs, so the handle is gone even when Close fails, as the
// header promises.
StaStatus StaCloseFile(StaHandle handle) noexcept {
  try {
    HandleTable& table = TheHandleTable();
    const auto found = table.files.find(handle);
    if (found == table.files.end()) return ToStatus(Remembered(StaError::kBadHandle, {}));
    // Moving the pointer out keeps the object alive past the erase, so Close and Detail can still
    // run on it. It is destroyed when this function returns.
    const std::unique_ptr<DataFile> file = std::move(found->second);
    table.files.erase(found);
    // Without this, Find could return the destroyed file for a later call that reuses the cached
    // handle value.
    if (table.recentFile == file.get()) table.recentFile = nullptr;
    return ToStatus(Remembered(file->Close(), file->Detail()));
  } catch (...) {
    return ToStatus(Remembered(StaError::kInternal, {}));
  }
}

std::int16_t StaGetNVars(StaHandle handle) noexcept {
  // -1 survives only when WithFile finds no file. The status is discarded here, but the bad handle
  // is still recorded for StaLastError.
  std::int16_t count = -1;
  WithFile(handle, [&](const DataFile& file) {
    count = file.VarCount();
    return StaError::kOk;
  });
  return count;
}

std::int32_t StaGetNCases(StaHandle handle) noexcept {
  std::int32_t count = -1;
  WithFile(handle, [&](const DataFile& file) {
    count = file.CaseCount();
    return StaError::kOk;
  });
  return count;
}

StaStatus StaAddVars(StaHandle handle, std::int16_t position, std::int16_t count) noexcept {
  return WithFile(handle, [&](DataFile& file) { return file.AddVars(position, count); });
}

StaStatus StaAddCases(StaHandle handle, std::int32_t position, std::int32_t count) noexcept {
  return WithFile(handle, [&](DataFile& file) { return file.AddCases(position, count); });
}

StaStatus StaDeleteCases(StaHandle handle, std::int32_t first, std::int32_t last) noexcept {
  return WithFile(handle, [&](DataFile& file) { return file.DeleteCases(first, last); });
}

StaStatus StaSetVarName(StaHandle handle, std::int16_t var, const char* name) noexcept {
  if (name == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](DataFile& file) { return file.SetVarName(var, name); });
}

StaStatus StaSetFileLabel(StaHandle handle, const char* label) noexcept {
  if (label == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](DataFile& file) { return file.SetFileLabel(label); });
}

StaStatus StaGetVarName(StaHandle handle, std::int16_t var, char* buffer) noexcept {
  if (buffer == nullptr) return ToStatus(StaError::kBadArgument);
  // Emptying the buffer first means every failure, a bad handle included, leaves an empty text.
  buffer[0] = '\0';
  return WithFile(handle, [&](const DataFile& file) {
    std::string_view name;
    if (const StaError error = file.GetVarName(var, name); error != StaError::kOk) return error;
    // The limit is 9 bytes, leaving room for the NUL. Eight ASCII letters followed by a two-byte
    // character make 10 bytes; the cut falls before that character, giving 8 bytes and the NUL.
    const std::size_t length = meresszim::statfile::Utf8PrefixLength(name, kStaNameBufferSize - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return StaError::kOk;
  });
}

StaStatus StaGetVarFullName(StaHandle handle, std::int16_t var, std::string* name) noexcept {
  if (name == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](const DataFile& file) {
    std::string_view whole;
    if (const StaError error = file.GetVarName(var, whole); error != StaError::kOk) return error;
    // Copying the whole name may allocate; a bad_alloc reaches WithFile's handler and becomes
    // kOutOfMemory.
    name->assign(whole);
    return StaError::kOk;
  });
}

StaStatus StaGetSheetName(StaHandle handle, std::string* name) noexcept {
  if (name == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](const DataFile& file) {
    *name = file.Data().sheetName;
    return StaError::kOk;
  });
}

StaStatus StaGetFileLabel(StaHandle handle, std::string* label) noexcept {
  if (label == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](const DataFile& file) {
    *label = file.Data().fileLabel;
    return StaError::kOk;
  });
}

StaStatus StaGetUnkeptContent(StaHandle handle, std::vector<StaUnkeptContent>* unkept) noexcept {
  if (unkept == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](const DataFile& file) {
    *unkept = file.Unkept();
    return StaError::kOk;
  });
}

StaStatus StaAcceptUnkeptLoss(StaHandle handle) noexcept {
  return WithFile(handle, [&](DataFile& file) {
    // AcceptLoss returns nothing, so a valid handle always gives kOk here.
    file.AcceptLoss();
    return StaError::kOk;
  });
}

bool StaSameVarName(std::string_view a, std::string_view b) noexcept {
  return meresszim::statfile::SameNameIgnoringCase(a, b);
}

bool StaIsExchangeFile(std::string_view path) noexcept {
  using meresszim::statfile::FileFormat;
  // An unknown extension defaults to Sta and gives false; only a recognised format other than Sta
  // gives true.
  return meresszim::statfile::FormatOfPath(path).value_or(FileFormat::Sta) != FileFormat::Sta;
}

bool StaFormatAvailable(std::string_view path) noexcept {
  using meresszim::statfile::FileFormat;
  const std::optional<FileFormat> format = meresszim::statfile::FormatOfPath(path);
  if (!format) return false;
  // SPSS and Stata files depend on the build-time ReadStat switch. Every other recognised format
  // is available, and an unrecognised extension is not.
  if (*format == FileFormat::Sav || *format == FileFormat::Dta) return MERESSZIM_READSTAT != 0;
  return true;
}

bool StaIsUnreadableSpreadsheet(std::string_view path) noexcept {
  return meresszim::statfile::UnreadableSpreadsheet(path).has_value();
}

bool StaGetLockOwner(const char* path, StaLockOwner* owner) noexcept {
  if (path == nullptr || *path == '\0' || owner == nullptr) return false;
  try {
    // A thrown exception gives the same false as a missing or unreadable lock file.
    return meresszim::statfile::ReadLockOwner(path, *owner);
  } catch (...) {
    return false;
  }
}

StaStatus StaGetData(StaHandle handle, std::int16_t var, std::int32_t caseNo, double* value) noexcept {
  // A null pointer is refused before the handle is looked up.
  if (value == nullptr) return ToStatus(StaError::kBadArgument);
  return WithFile(handle, [&](const DataFile& file) { return file.GetData(var, caseNo, *value); });
}

StaStatus StaSetData(StaHandle handle, std::int16_t var, std::int32_t caseNo, double value) noexcept {
  return WithFile(handle, [&](DataFile& file) { return file.SetData(var, caseNo, value); });
}

StaStatus StaBeginChange(StaHandle handle) noexcept {
  // Changes themselves are handled by DataFile; these three calls only pass through WithFile so
  // that failures are recorded and no exception escapes.
  return WithFile(handle, [](DataFile& file) { return file.BeginChange(); });
}

StaStatus StaCommitChange(StaHandle handle) noexcept {
  return WithFile(handle, [](DataFile& file) { return file.CommitChange(); });
}

StaStatus StaRollbackChange(StaHandle handle) noexcept {
  return WithFile(handle, [](DataFile& file) { return file.RollbackChange(); });
}

StaStatus StaLastOpenError(std::string* detail) noexcept {
  try {
    // If copying the detail throws, kOutOfMemory is returned in place of the stored status, which
    // itself is left unchanged.
    if (detail != nullptr) *detail = lastOpenFailure.detail;
  } catch (...) {
    return ToStatus(StaError::kOutOfMemory);
  }
  return ToStatus(lastOpenFailure.error);
}

// The status and detail are those of the calling thread only; failures on other threads are not
// visible here.
StaStatus StaLastError(std::string* detail) noexcept {
  try {
    if (detail != nullptr) *detail = lastFailure.detail;
  } catch (...) {
    return ToStatus(StaError::kOutOfMemory);
  }
  return ToStatus(lastFailure.error);
}
