// Small builders and comparisons for Datasets shared by the exchange-format tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "statfile/dataset.h"

namespace meresszim::statfile::testing {

// Quiet NaN for missing numeric cells; SameDouble treats any two NaNs as equal, so expected
// datasets can hold it directly.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline Column Numbers(std::string name, std::vector<double> values) {
  Column column;
  column.name = std::move(name);
  column.kind = ColumnKind::Number;
  column.numbers.assign(values.begin(), values.end());
  return column;
}

inline Column Texts(std::string name, std::vector<std::string> values) {
  Column column;
  column.name = std::move(name);
  column.kind = ColumnKind::Text;
  column.texts = std::move(values);
  return column;
}

inline Dataset MakeDataset(std::vector<Column> columns) {
  Dataset dataset;
  dataset.columns = std::move(columns);
  if (!dataset.columns.empty()) {
    const Column& first = dataset.columns.front();
    // The case count comes from the first column's length alone, e.g. Numbers("x", {1, 2, 3})
    // first gives 3; other columns are not checked, and with no columns the count keeps Dataset's
    // default.
    dataset.caseCount = std::int32_t(first.kind == ColumnKind::Number ? first.numbers.size() : first.texts.size());
  }
  return dataset;
}

// Same bits: tells -0 from 0 and keeps NaN equal to NaN.
inline bool SameDouble(double a, double b) {
  // NaNs may differ in payload bits, so they are matched before the byte compare; memcmp then
  // separates -0.0 from 0.0, which == would call equal.
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Names, kinds and every cell; the metadata is compared by the tests that care.
inline void ExpectSameCells(const Dataset& expected, const Dataset& actual) {
  // ASSERT returns from this helper on a count mismatch, so actual.columns[c] below stays in
  // range.
  ASSERT_EQ(expected.columns.size(), actual.columns.size());
  ASSERT_EQ(expected.caseCount, actual.caseCount);
  for (std::size_t c = 0; c < expected.columns.size(); ++c) {
    const Column& want = expected.columns[c];
    const Column& got = actual.columns[c];
    EXPECT_EQ(want.name, got.name) << "column " << c;
    // Text and number columns keep their cells in different vectors, so a kind mismatch ends the
    // comparison.
    ASSERT_EQ(want.kind, got.kind) << "column " << want.name;
    if (want.kind == ColumnKind::Text) {
      EXPECT_EQ(want.texts, got.texts) << "column " << want.name;
      continue;
    }
    ASSERT_EQ(want.numbers.size(), got.numbers.size()) << "column " << want.name;
    for (std::size_t r = 0; r < want.numbers.size(); ++r) {
      // Cases are reported 1-based.
      EXPECT_TRUE(SameDouble(want.numbers[r], got.numbers[r]))
          << "column " << want.name << " case " << r + 1 << ": " << want.numbers[r] << " became " << got.numbers[r];
    }
  }
}

}  // namespace meresszim::statfile::testing
