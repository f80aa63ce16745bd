// Result files for the teacher's tool's tests, written through the data-file library as the
// program writes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "statfile/statfile_internal.h"

namespace meresszim::teacher {

// A result file as the program writes it: X1 … Xn and EREDMENY, with the code in its label.
inline void WriteResultFile(const std::string& path, const std::vector<std::vector<double>>& factors,
                            const std::vector<double>& results, const std::string& label) {
  statfile::Dataset data;
  for (std::size_t i = 0; i < factors.front().size() + 1; ++i) {
    statfile::Column column;
    column.name = i < factors.front().size() ? "X" + std::to_string(i + 1) : "EREDMENY";
    for (std::size_t r = 0; r < results.size(); ++r)
      column.numbers.push_back(i < factors.front().size() ? factors[r][i] : results[r]);
    data.columns.push_back(std::move(column));
  }
  data.caseCount = static_cast<std::int32_t>(results.size());
  data.fileLabel = label;
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  ASSERT_EQ(statfile::DataFile::Create(path, std::move(data), file, &detail), StaError::kOk) << detail;
  // A new .sta file takes its label as the program gives it, after the creation.
  if (!label.empty()) {
    ASSERT_EQ(file->SetFileLabel(label), StaError::kOk);
  }
  ASSERT_EQ(file->Close(), StaError::kOk);
}

}  // namespace meresszim::teacher
