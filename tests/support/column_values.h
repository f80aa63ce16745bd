// A dataset's column as one line of text, for comparing what a reader made of a file with a
// table of expectations: "name:v1|v2|…", numbers in their shortest exact form, "NA" for a missing
// one, texts in single quotes.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "statfile/dataset.h"

namespace meresszim {

inline std::string ColumnValues(const statfile::Column& column) {
  std::string text;
  const bool isText = column.kind == statfile::ColumnKind::Text;
  const std::size_t n = isText ? column.texts.size() : column.numbers.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i) text += '|';
    if (isText) {
      text += "'" + column.texts[i] + "'";
    } else if (std::isnan(column.numbers[i])) {
      text += "NA";
    } else {
      char buffer[32];
      text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, column.numbers[i]).ptr);
    }
  }
  return column.name + ":" + text;
}

inline std::vector<std::string> DatasetValues(const statfile::Dataset& dataset) {
  std::vector<std::string> found;
  for (const statfile::Column& column : dataset.columns) found.push_back(ColumnValues(column));
  return found;
}

}  // namespace meresszim
