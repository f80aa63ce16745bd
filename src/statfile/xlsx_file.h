// Excel workbooks (.xlsx, Office Open XML) as design files and result files. A zip package
// (libzip) of XML parts: the package's and the workbook's relationships, the workbook and the
// shared strings are read with pugixml; the first worksheet is scanned as text (xlsx_sheet.h),
// since it may be large and is edited by splicing bytes into it.
//
// Reading: the first worksheet of the workbook. Its first row with a value names the columns;
// every later row with a value is one case (a row a spreadsheet's user cleared holds none).
// Columns without any value are left out. A cell is read as stored, never as its number format
// shows it: numbers at full precision, a formula by the value it was last calculated to (none
// when no program calculated it), shared and inline strings as texts, booleans as 1 and 0, an
// error value as missing. A column with any text is a text column, as in CSV.
//
// Writing back is an edit of the package as it stands: new columns go into the first free
// columns of the sheet (beyond every cell and merged range it has) and new cases into new rows
// after its last row, as cells with inline strings and numbers; the sheet's <dimension> grows to
// cover them. Every other byte of the sheet and every other part of the package stay as they
// were. Cells the workbook already holds are never changed: a dataset that changed one is refused.
// A new workbook holds one worksheet, "Munka1", as Excel names it.
#pragma once

#include <string>
#include <string_view>

#include "statfile/atomic_file.h"
#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// Reads the package held in `bytes` into `dataset` (dataset.sheetName: the worksheet's name).
StaError ParseXlsx(std::string_view bytes, Dataset& dataset, std::string* detail);

// The package of `dataset`: `original` edited when given, otherwise a new workbook.
StaError FormatXlsx(const Dataset& dataset, std::string& bytes, std::string* detail,
                    std::string_view original = {});

StaError ReadXlsxFile(const std::string& path, Dataset& dataset, std::string* detail,
                      FileIdentity* identity = nullptr);

// The edit of the workbook read last by ReadXlsxFile, made for `dataset` now: the new sheet
// deflated and the old sheet's text let go of, before the file's bytes are read again to be
// written back, so that the two are never in memory together. FormatXlsx of those bytes and the
// same dataset, unchanged, then only writes the package. ForgetPreparedXlsxEdit drops an edit made
// ahead that was not used (a commit that failed before it wrote): it is never used for a later one.
void PrepareXlsxEdit(const Dataset& dataset);
void ForgetPreparedXlsxEdit();

// Durable and atomic: see atomic_file.h. `rule` says what may be replaced at `path`.
StaError WriteXlsxFile(const std::string& path, const Dataset& dataset, std::string* detail,
                       FileIdentity* written = nullptr, std::string_view original = {}, const CommitRule& rule = {});

}  // namespace meresszim::statfile
