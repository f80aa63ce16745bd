// The characteristics of a Stata file (.dta), read by this library itself: ReadStat's reader
// hands out the file's notes (the characteristics "_dta[note1]", "_dta[note2]", …) and skips every
// other characteristic, which a rewrite would therefore lose. They are named here, so that
// nothing is lost without its user agreeing.
//
// Formats 113 to 115 keep characteristics in the "expansion fields" after the variable labels;
// 117 and later in the section "<characteristics>", found through the file's map. Every length
// is checked against the bytes there are before anything is read.
#pragma once

#include <cstdint>
#include <vector>

#include "statfile/readstat_sav_records.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// The characteristics of the Stata file of `fileSize` bytes other than its notes and their count
// ("_dta[note0]"), as "variable[name]", appended to `unkept`. A file whose characteristics
// cannot be found is left to ReadStat's reader to judge, and none are reported.
void ScanDtaCharacteristics(const ReadAt& read, std::int64_t fileSize, std::vector<StaUnkeptContent>& unkept);

}  // namespace meresszim::statfile
