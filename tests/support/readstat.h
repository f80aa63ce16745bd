// SPSS and Stata files need ReadStat. A build made without it refuses them, saying why, and
// offers only .sta and CSV files; the tests of those files skip there.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace meresszim {

inline constexpr bool kHasReadStat = MERESSZIM_READSTAT;

// Whether this build refuses a file so named: an SPSS or Stata file in a build without ReadStat.
inline bool RefusedWithoutReadStat(const std::string& name) {
  const auto endsWith = [&](const std::string& extension) {
    return name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
  };
  return !kHasReadStat && (endsWith(".sav") || endsWith(".zsav") || endsWith(".dta"));
}

}  // namespace meresszim

#define MERESSZIM_SKIP_WITHOUT_READSTAT() \
  if (!::meresszim::kHasReadStat) GTEST_SKIP() << "this build has no ReadStat, so no SPSS or Stata files"
