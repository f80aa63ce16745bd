// Builds small data files for tests through the library.
#pragma once

#include <string>
#include <vector>

#include "statfile/statfile.h"

namespace meresszim {

inline void WriteDataFile(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<std::vector<double>>& cases) {
  const StaHandle h = StaCreateFile(static_cast<std::int16_t>(names.size()), static_cast<std::int32_t>(cases.size()),
                                    path.c_str());
  for (std::size_t v = 0; v < names.size(); ++v) StaSetVarName(h, static_cast<std::int16_t>(v + 1), names[v].c_str());
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (std::size_t v = 0; v < cases[c].size(); ++v)
      StaSetData(h, static_cast<std::int16_t>(v + 1), static_cast<std::int32_t>(c + 1), cases[c][v]);
  StaCloseFile(h);
}

// A 2³ design in natural units with one centre point.
inline const std::vector<std::vector<double>> kFactorial = {
    {40, 260, 20},  {200, 260, 20}, {40, 440, 20}, {200, 440, 20}, {40, 260, 80},
    {200, 260, 80}, {40, 440, 80},  {200, 440, 80}, {120, 350, 50}};

}  // namespace meresszim
