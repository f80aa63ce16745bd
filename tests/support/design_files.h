// Builds small data files for tests through the library, and reads them back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statfile/statfile.h"

namespace meresszim {

inline void WriteDataFile(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<std::vector<double>>& cases) {
  const StaHandle h = StaCreateFile(static_cast<std::int16_t>(names.size()), static_cast<std::int32_t>(cases.size()),
                                    path.c_str());
  for (std::size_t v = 0; v < names.size(); ++v) StaSetVarName(h, static_cast<std::int16_t>(v + 1), names[v].c_str());
  // One change for all cells: a commit each would rewrite an exchange file once a cell.
  StaBeginChange(h);
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (std::size_t v = 0; v < cases[c].size(); ++v)
      StaSetData(h, static_cast<std::int16_t>(v + 1), static_cast<std::int32_t>(c + 1), cases[c][v]);
  StaCommitChange(h);
  StaCloseFile(h);
}

// A 2³ design in natural units with one centre point.
inline const std::vector<std::vector<double>> kFactorial = {
    {40, 260, 20},  {200, 260, 20}, {40, 440, 20}, {200, 440, 20}, {40, 260, 80},
    {200, 260, 80}, {40, 440, 80},  {200, 440, 80}, {120, 350, 50}};

// kFactorial after a leading run-order column "SORREND" (1, 2, …): a design whose factor
// columns must be chosen.
inline void WriteSequencedDesign(const std::string& path) {
  std::vector<std::vector<double>> cases;
  for (std::size_t i = 0; i < kFactorial.size(); ++i) {
    cases.push_back({static_cast<double>(i + 1)});
    cases.back().insert(cases.back().end(), kFactorial[i].begin(), kFactorial[i].end());
  }
  WriteDataFile(path, {"SORREND", "X1", "X2", "X3"}, cases);
}

// What a data file holds, read back through the library.
struct FileContents {
  std::vector<std::string> names;
  std::vector<std::vector<double>> cases;
};

inline FileContents ReadDataFile(const std::string& path) {
  FileContents contents;
  const StaHandle handle = StaOpenFile(path.c_str());
  if (handle == 0) {
    ADD_FAILURE() << "cannot open " << path;
    return contents;
  }
  for (std::int16_t v = 1; v <= StaGetNVars(handle); ++v) {
    char name[kStaNameBufferSize] = {};
    StaGetVarName(handle, v, name);
    contents.names.emplace_back(name);
  }
  for (std::int32_t c = 1; c <= StaGetNCases(handle); ++c) {
    std::vector<double> values;
    for (std::int16_t v = 1; v <= StaGetNVars(handle); ++v) {
      double value = 0;
      StaGetData(handle, v, c, &value);
      values.push_back(value);
    }
    contents.cases.push_back(values);
  }
  StaCloseFile(handle);
  return contents;
}

}  // namespace meresszim
