// Telling a CSV file's dialect from its first records. Private to the CSV parser.
#pragma once

#include <cstddef>
#include <string_view>

#include "statfile/dataset.h"

namespace meresszim::statfile {

// How many records the detection reads: enough to tell, few enough to cost nothing.
inline constexpr std::size_t kDialectProbeRecords = 100;

// The dialect of the CSV text `bytes` (after any byte-order mark): its separator, decimal
// separator and line ends, told from the header and the first records. Where they do not tell
// (one column of whole numbers, say), the separator of `fallback` is kept.
CsvDialect DetectDialect(std::string_view bytes, const CsvDialect& fallback);

}  // namespace meresszim::statfile
