// OpenDocument spreadsheets (.ods, LibreOffice's own format) as design files and result files. A
// zip package whose part "content.xml" holds every sheet's cells; the first sheet (the first
// <table:table>) is scanned as text with the workbook parts' scanner (xlsx_sheet.h) and edited by
// splicing bytes into it, as an Excel workbook's sheet is.
//
// Reading, as for Excel workbooks (xlsx_file.h): the first row with a value names the columns,
// every later row with a value is one case, columns without any value are left out. A cell is
// read as stored, never as shown: a number by its office:value, a date as days since 30 December
// 1899 and a time as a fraction of a day (as Excel stores both), a boolean as 1 or 0, a text by its
// paragraphs joined with line ends; a formula by the value it was last calculated to, an error
// value as missing. A cell or row the file repeats (number-columns-repeated,
// number-rows-repeated) counts as often as it is repeated.
//
// Writing back: new columns go into the first free columns (beyond every cell with a value or
// with content and every merged range), new cases into the rows after the last row that holds
// anything. Where the file has empty cells or rows there, a repeated one is split and only the
// cells written change; every other byte of content.xml and every other part stay as they were.
// Cells the file already holds are never changed: a dataset that changed one is refused. A new
// file holds one sheet, "Munka1".
#pragma once

#include <string>
#include <string_view>

#include "statfile/atomic_file.h"
#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// Reads the package held in `bytes` into `dataset` (dataset.sheetName: the sheet's name).
StaError ParseOds(std::string_view bytes, Dataset& dataset, std::string* detail);

// The package of `dataset`: `original` edited when given, otherwise a new spreadsheet.
StaError FormatOds(const Dataset& dataset, std::string& bytes, std::string* detail, std::string_view original = {});

StaError ReadOdsFile(const std::string& path, Dataset& dataset, std::string* detail,
                     FileIdentity* identity = nullptr);

// Durable and atomic: see atomic_file.h. `rule` says what may be replaced at `path`.
StaError WriteOdsFile(const std::string& path, const Dataset& dataset, std::string* detail,
                      FileIdentity* written = nullptr, std::string_view original = {}, const CommitRule& rule = {});

}  // namespace meresszim::statfile
