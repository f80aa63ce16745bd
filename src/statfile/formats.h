// The file formats the data-file library reads and writes, chosen by a path's extension, and the
// small helpers every format's reader and writer share for reporting why a file could not be used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "statfile/status.h"

namespace meresszim::statfile {

enum class FileFormat { Sta, Csv, Sav, Dta, Xlsx, Ods };

// The format named by the path's extension (.sta, .csv, .sav or .zsav, .dta, .xlsx, .ods, in any
// letter case); nothing for any other extension or none.
std::optional<FileFormat> FormatOfPath(std::string_view path);

// What a spreadsheet's own format that the library does not read is called, when the path's
// extension names one (.xls: "an Excel 97-2003 workbook"); nothing for any other path. Such a
// file is refused as kNotDataFile, with the way out in the detail: save it as .xlsx or CSV.
std::optional<std::string_view> UnreadableSpreadsheet(std::string_view path);

// Whether the path names a zlib-compressed SPSS file (.zsav).
bool IsZsavPath(std::string_view path);

// The status for an errno value of a failed file operation.
StaError StaErrorOfErrno(int error) noexcept;

// Stores `text` into *detail when the caller asked for one; returns `code` so that a failure is
// reported in one line: `return Fail(StaError::kCorrupt, detail, "line 3: ...")`.
StaError Fail(StaError code, std::string* detail, std::string text);

// Fail for a failed file operation: the status of errno value `error`, and as detail `what`
// followed by the system's words for it ("cannot create x.csv: Permission denied").
StaError FailErrno(int error, std::string* detail, const std::string& what);

}  // namespace meresszim::statfile
