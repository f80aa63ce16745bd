// CSV files as spreadsheets and statistics packages write them: a header row of names, then one
// row per case. Three dialects are read and written: "," between fields with a decimal point,
// ";" with a decimal comma (what a spreadsheet writes under a Hungarian locale), and tabs with
// either decimal separator. UTF-8 with or without a byte-order mark, UTF-16 with one, or the
// system's code page (see csv_encoding.h), decoded to UTF-8 at reading and kept for writing back;
// CRLF or LF line ends, RFC 4180 quoting. A row of empty cells (a row a spreadsheet's user
// cleared) holds no case.
//
// A column whose every non-empty cell is a number in the dialect, quoted or not, is a number
// column (an empty cell, and an unquoted "NA", "NaN" or "nan", is missing), as R, LibreOffice and
// gretl read it; any other column is text and kept exactly. Numbers are written in the shortest
// form that reads back as the same double.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "statfile/atomic_file.h"
#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// Parses a whole CSV file held in `bytes` into `dataset`, recording the dialect, byte-order mark
// and line ends in dataset.csvDialect. When the file does not tell its dialect (one column of
// whole numbers, say), the separator already in dataset.csvDialect is kept. Ragged rows and
// unclosed quotes are kCorrupt with the line named in *detail; an empty file is kNotDataFile.
StaError ParseCsv(std::string_view bytes, Dataset& dataset, std::string* detail);

// Formats `dataset` in dataset.csvDialect into `bytes`; over `original` when given (see
// WriteCsvFile).
StaError FormatCsv(const Dataset& dataset, std::string& bytes, std::string* detail, std::string_view original = {});

// Where FormatCsv hands its bytes in pieces of about a mebibyte: kOk, or why they could not go
// (the formatting stops there).
using CsvSink = std::function<StaError(std::string_view bytes, std::string* detail)>;
// Formats `dataset` as a new file in dataset.csvDialect, piece by piece into `sink`, so that a
// large dataset's text is never held whole.
StaError FormatCsv(const Dataset& dataset, const CsvSink& sink, std::string* detail);

StaError ReadCsvFile(const std::string& path, Dataset& dataset, std::string* detail,
                     FileIdentity* identity = nullptr);

// Durable and atomic: see atomic_file.h. `original`, when not empty, is the file being replaced as
// it was last read: the text of every name and cell that the dataset still holds is copied from
// it as it stands, and so are its line ends and its rows of empty cells; only changed cells,
// added columns and added cases are formatted. A name or text that the file's encoding cannot
// hold is kUnsupportedContent, naming the column. `rule` says what may be replaced at `path`.
StaError WriteCsvFile(const std::string& path, const Dataset& dataset, std::string* detail,
                      FileIdentity* written = nullptr, std::string_view original = {}, const CommitRule& rule = {});

}  // namespace meresszim::statfile
