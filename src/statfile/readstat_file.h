// SPSS (.sav) and Stata (.dta) files through ReadStat, read whole into a Dataset and written back
// whole with everything the Dataset keeps of them: variable labels, print formats, display
// widths, measures, alignments, numeric and text value labels, SPSS user-missing values and
// ranges, SPSS text widths (up to 32,767 bytes) and compression, SPSS document lines and the
// weight variable, Stata's tagged missing values .a … .z and their labels, Stata's storage types
// and notes, and the file label. What ReadStat cannot write back (SPSS roles, custom attributes,
// multiple-response sets, …, Stata characteristics) is named in Dataset::unkept.
//
// A Stata file is written back in the format version it came in; a new one as 115, which Stata
// 12 and later, haven and foreign::read.dta all open, or as 118 (Stata 14 and later) when it
// holds text that 115 cannot. Texts of files before 118 are read as Windows-1252 and written
// back in it, so their bytes are kept. An SPSS file keeps its compression (a .zsav file is
// zlib-compressed, a new .sav one compressed as SPSS writes it), except that a file holding -0
// is written uncompressed, since SPSS's compression stores it as 0.
//
// SPSS user-missing values are read as the numbers they are; their definition stays in the
// column's metadata. Metadata a format has no place for (user-missing values in Stata, tags in
// SPSS) is left out when converting; values never are.
#pragma once

#include <string>

#include "statfile/atomic_file.h"
#include "statfile/dataset.h"
#include "statfile/formats.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// `format` is FileFormat::Sav or FileFormat::Dta. A file of the other kind or none is
// kNotDataFile; a damaged one kCorrupt.
StaError ReadReadStatFile(const std::string& path, FileFormat format, Dataset& dataset, std::string* detail,
                          FileIdentity* identity = nullptr);

// Whether WriteReadStatFile could write `dataset` in `format`: the check a file must
// pass when it is opened for writing, so that what cannot be written back (a Stata text longer
// than 2045 bytes, say) is told at once.
StaError CheckReadStatWritable(FileFormat format, const Dataset& dataset, std::string* detail);

// Durable and atomic: see atomic_file.h. A name the format cannot hold is kBadName, a value or
// text it cannot hold kUnsupportedContent; *detail names the column. `rule` says what may be
// replaced at `path`.
StaError WriteReadStatFile(const std::string& path, FileFormat format, const Dataset& dataset, std::string* detail,
                           FileIdentity* written = nullptr, const CommitRule& rule = {});

}  // namespace meresszim::statfile
