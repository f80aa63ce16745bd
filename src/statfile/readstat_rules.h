// The rules that tie the library's Dataset to what SPSS and Stata files keep: print formats,
// storage types, format versions, and what a file of each format can hold. Shared by the reader
// (readstat_read.cpp) and the writer (readstat_write.cpp); private to them.
#pragma once

#include <readstat.h>

#include <string>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/formats.h"

namespace meresszim::statfile {

// "SPSS" or "Stata", for details.
const char* FormatName(FileFormat format);

// The decimals of a print format ("F8.2" gives 2); 0 when it names none.
int DecimalsOfFormat(const std::string& format);

// The width of an SPSS text format "A17"; 0 for any other format.
int TextWidthOfSpssFormat(const std::string& format);

// How a Stata column read as ReadStat's `type` was stored.
NumberStorage StorageOfType(readstat_type_t type);

// The storage a Stata column can keep: its own kind when every value fits it, else double.
readstat_type_t StataTypeFor(const Column& column);

// The version a Stata file is written in: the one it came in, and for a new file 115, which
// Stata 12 and later, haven and foreign::read.dta all open, unless it holds what 115 cannot
// (text beyond ASCII or longer than 244 bytes), then 118.
int StataVersionFor(const Dataset& dataset);

// Whether two columns carry the same value labels, so that they can share one label set.
bool SameLabels(const ColumnMeta& a, const ColumnMeta& b);

// The print format a column is written with: its own, unless the other package wrote it, whose
// format would make this one refuse the file.
std::string FormatFor(FileFormat format, const ColumnMeta& meta);

// Whether `dataset` can be written in `format` (a Stata file in `stataVersion`): kBadName for a
// name the format cannot hold, kUnsupportedContent for a value or text, the column named.
StaError CheckDataset(const Dataset& dataset, FileFormat format, int stataVersion, std::string* detail);

// The document lines of an SPSS file holding `notes`: a line longer than the 80 bytes SPSS keeps
// (one of another encoding that grew in UTF-8) goes on in the next line, cut between characters.
std::vector<std::string> SpssDocumentLines(const std::vector<std::string>& notes);

// How an SPSS file at `path` is compressed: as it came, zlib for .zsav, and none for a file
// holding -0, which SPSS's compression stores as 0.
readstat_compress_t SavCompressionFor(const std::string& path, const Dataset& dataset);

}  // namespace meresszim::statfile
