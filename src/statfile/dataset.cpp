#include "statfile/dataset.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "statfile/formats.h"

namespace meresszim::statfile {

void AdviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  ::madvise(block, bytes, MADV_HUGEPAGE);  // only advice: the system may refuse
#endif
}

CsvDialect CsvDialectFor(char decimalSeparator) noexcept {
  CsvDialect dialect;
  dialect.markIfBeyondAscii = true;  // a new file is for the user's spreadsheet
  if (decimalSeparator == ',') {
    dialect.separator = ';';
    dialect.decimalPoint = ',';
  }
  return dialect;
}

StaError CheckShape(const Dataset& dataset, const char* noColumns, std::string* detail) {
  if (dataset.columns.empty()) return Fail(StaError::kUnsupportedContent, detail, noColumns);
  if (dataset.caseCount < 0) return Fail(StaError::kInternal, detail, "negative case count");
  const std::size_t cases = std::size_t(dataset.caseCount);
  for (const Column& column : dataset.columns) {
    const std::size_t size = column.kind == ColumnKind::Number ? column.numbers.size() : column.texts.size();
    if (size != cases)
      return Fail(StaError::kInternal, detail, "column " + column.name + " has a wrong length");
  }
  return StaError::kOk;
}

}  // namespace meresszim::statfile
