// SPSS and Stata files need ReadStat. A build made without it refuses them, saying why, and
// offers only .sta and CSV files; the tests of those files skip there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "statfile/formats.h"

namespace meresszim {

inline constexpr bool kHasReadStat = MERESSZIM_READSTAT;

// Whether this build refuses a file so named (or of this bare extension): an SPSS or Stata file
// in a build without ReadStat.
inline bool RefusedWithoutReadStat(const std::string& name) {
  const auto format = statfile::FormatOfPath("x" + name);
  return !kHasReadStat && (format == statfile::FileFormat::Sav || format == statfile::FileFormat::Dta);
}

}  // namespace meresszim

#define MERESSZIM_SKIP_WITHOUT_READSTAT() \
  if (!::meresszim::kHasReadStat) GTEST_SKIP() << "this build has no ReadStat, so no SPSS or Stata files"
