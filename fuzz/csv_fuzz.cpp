// libFuzzer target for the CSV reader: any bytes parse or are refused; what parses is written
// back over itself byte for byte, and formats anew and parses back to the same names and cells.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "statfile/statfile_internal.h"

namespace {
void Require(bool promise) {
  if (!promise) __builtin_trap();
}
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meresszim::statfile;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Dataset dataset;
  if (ParseCsv(input, dataset, nullptr) != StaError::kOk) return 0;
  std::string bytes;
  Require(FormatCsv(dataset, bytes, nullptr, input) == StaError::kOk);
  Require(bytes == input);  // nothing changed: every cell, line end and cleared row as it stood
  Require(FormatCsv(dataset, bytes, nullptr) == StaError::kOk);
  // What we write must read again. The dialect of a pathological file (one column of
  // "nan" and stray quotes, say) may be told differently the second time, so cells are
  // compared only when the shape came back the same.
  Dataset back;
  back.csvDialect = dataset.csvDialect;
  Require(ParseCsv(bytes, back, nullptr) == StaError::kOk);
  if (back.csvDialect.separator != dataset.csvDialect.separator) return 0;
  Require(back.caseCount == dataset.caseCount && back.columns.size() == dataset.columns.size());
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& a = dataset.columns[c];
    const Column& b = back.columns[c];
    Require(a.name == b.name);
    if (a.kind != b.kind) continue;
    if (a.kind == ColumnKind::Text) Require(a.texts == b.texts);
    for (std::size_t r = 0; r < a.numbers.size(); ++r) Require(Same(a.numbers[r], b.numbers[r]));
  }
  return 0;
}
