// SPSS (.sav) and Stata (.dta) files through ReadStat, read whole into a Dataset and written back
// whole with everything the Dataset keeps of them: variable labels, print formats, display
// widths, measures, alignments, numeric and text value labels, SPSS user-missing values and
// ranges, Stata's tagged missing values .a … .z and their labels, Stata's storage types, and the
// file label. Stata files are written as version 118 (Stata 14 and later, pandas, haven).
//
// SPSS user-missing values are read as the numbers they are; their definition stays in the
// column's metadata. Metadata a format has no place for (user-missing values in Stata, tags in
// SPSS) is left out when converting; values never are.
#pragma once

#include <string>

#include "statfile/atomic_file.h"
#include "statfile/dataset.h"
#include "statfile/formats.h"
#include "statfile/statfile.h"

namespace meresszim::statfile {

// `format` is FileFormat::Sav or FileFormat::Dta. A file of the other kind or none is
// kNotDataFile; a damaged one kCorrupt.
StaError ReadReadStatFile(const std::string& path, FileFormat format, Dataset& dataset, std::string* detail,
                          FileIdentity* identity = nullptr);

// Durable and atomic: see atomic_file.h. A name the format cannot hold is kBadName, a value or
// text it cannot hold kUnsupportedContent; *detail names the column.
StaError WriteReadStatFile(const std::string& path, FileFormat format, const Dataset& dataset, std::string* detail,
                           FileIdentity* written = nullptr);

}  // namespace meresszim::statfile
