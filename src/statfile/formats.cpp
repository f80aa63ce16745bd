// Extension-to-format mapping and the shared error helpers.
#include "statfile/formats.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "statfile/system_calls.h"

namespace meresszim::statfile {

namespace {

// Only ASCII capitals in `text` are folded, so `suffix` must already be lowercase. An empty suffix
// always matches.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// The length tests require something before the extension. "x.csv" (5 bytes) is Csv. ".xlsx"
// passes the 4-byte test but not `> 5`, so it has no format.
std::optional<FileFormat> FormatOfPath(std::string_view path) {
  // Only the last path component counts: "dir.csv/file" has no extension.
  const std::size_t slash = path.find_last_of(kPathSeparators);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() <= 4) return std::nullopt;  // ".csv" alone is a hidden file, not a CSV file
  if (EndsWithIgnoringCase(name, ".sta")) return FileFormat::Sta;
  if (EndsWithIgnoringCase(name, ".csv")) return FileFormat::Csv;
  if (EndsWithIgnoringCase(name, ".sav")) return FileFormat::Sav;
  if (EndsWithIgnoringCase(name, ".zsav") && name.size() > 5) return FileFormat::Sav;
  if (EndsWithIgnoringCase(name, ".dta")) return FileFormat::Dta;
  if (EndsWithIgnoringCase(name, ".xlsx") && name.size() > 5) return FileFormat::Xlsx;
  if (EndsWithIgnoringCase(name, ".ods")) return FileFormat::Ods;
  return std::nullopt;
}

// The first entry in table order whose extension ends the last path component, with at least one
// byte before it, gives the result. Because the dot is part of each extension, ".xlt" and ".xltx"
// cannot both match one name.
std::optional<std::string_view> UnreadableSpreadsheet(std::string_view path) {
  struct Known {
    std::string_view extension;
    std::string_view what;
  };
  static constexpr Known kKnown[] = {
      {".xls", "an Excel 97-2003 workbook"},          {".xlsm", "an Excel workbook with macros"},
      {".xlsb", "a binary Excel workbook"},           {".xlt", "an Excel template"},
      {".xltx", "an Excel template"},                 {".ots", "an OpenDocument template"},
      {".fods", "a flat OpenDocument spreadsheet"},   {".numbers", "a Numbers spreadsheet"},
      {".gnumeric", "a Gnumeric workbook"},           {".et", "a WPS spreadsheet"},
  };
  const std::size_t slash = path.find_last_of(kPathSeparators);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const Known& known : kKnown)
    if (name.size() > known.extension.size() && EndsWithIgnoringCase(name, known.extension)) return known.what;
  return std::nullopt;
}

// Looks at the whole path and has no minimum length, unlike FormatOfPath.
bool IsZsavPath(std::string_view path) { return EndsWithIgnoringCase(path, ".zsav"); }

// Any errno not listed here becomes kIo.
StaError StaErrorOfErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return StaError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return StaError::kNoPermission;
    case EBUSY:  // Windows: another program has the file open without sharing it (as Excel does)
      return StaError::kLocked;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // over the file-size limit: to the user the same as a full disk
      return StaError::kDiskFull;
    case ENOMEM:
      return StaError::kOutOfMemory;
    default:
      return StaError::kIo;
  }
}

StaError Fail(StaError code, std::string* detail, std::string text) {
  if (detail != nullptr) *detail = std::move(text);
  return code;
}

// The detail reads `what`, a colon, and the system's message, e.g. "cannot create x.csv:
// Permission denied".
StaError FailErrno(int error, std::string* detail, const std::string& what) {
  return Fail(StaErrorOfErrno(error), detail, what + ": " + std::strerror(error));
}

}  // namespace meresszim::statfile
