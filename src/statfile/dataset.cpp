/*
 * Helpers shared by the dataset code and the writers. They give the system paging advice on Linux,
 * pick the default CSV dialect for a decimal separator, spell out unkept content in English, and
 * check a dataset's shape before writing.
 */
#include "statfile/dataset.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

#include "statfile/formats.h"

namespace meresszim::statfile {

// Compiled only where MADV_HUGEPAGE is defined; the result is ignored, and elsewhere the call does
// nothing.
void AdviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  ::madvise(block, bytes, MADV_HUGEPAGE);  // only advice: the system may refuse
#endif
}

void ReleasePages([[maybe_unused]] const char* from, [[maybe_unused]] const char* to) noexcept {
#if defined(__linux__)
  // The page size is read once, at the first call.
  static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  // from rounds up and to rounds down, so only pages wholly inside the range go. With 4096-byte
  // pages, 100 and 9000 give 4096 to 8192, one page.
  const std::uintptr_t first = (std::uintptr_t(from) + page - 1) / page * page;
  const std::uintptr_t last = std::uintptr_t(to) / page * page;
  // A range within a single page gives last no greater than first, and nothing is released.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#endif
}

CsvDialect CsvDialectFor(char decimalSeparator) noexcept {
  CsvDialect dialect;
  dialect.markIfBeyondAscii = true;  // a new file is for the user's spreadsheet
  // Any other separator keeps the struct's defaults: ',' between fields and '.' as the decimal
  // point.
  if (decimalSeparator == ',') {
    dialect.separator = ';';
    dialect.decimalPoint = ',';
  }
  return dialect;
}

std::string UnkeptContentText(const std::vector<StaUnkeptContent>& unkept) {
  std::string text;
  for (const StaUnkeptContent& item : unkept) {
    const char* what = "";
    switch (item.kind) {
      case StaUnkeptKind::kVariableRoles:
        what = "variable roles";
        break;
      case StaUnkeptKind::kVariableAttributes:
        what = "custom variable attributes";
        break;
      case StaUnkeptKind::kFileAttributes:
        what = "custom file attributes";
        break;
      case StaUnkeptKind::kMultipleResponseSets:
        what = "multiple-response sets";
        break;
      case StaUnkeptKind::kVariableSets:
        what = "variable sets";
        break;
      case StaUnkeptKind::kDateInfo:
        what = "date variables (DATE)";
        break;
      case StaUnkeptKind::kWriteFormats:
        what = "write formats";
        break;
      case StaUnkeptKind::kCharacteristics:
        what = "characteristics";
        break;
      case StaUnkeptKind::kOtherRecord:
        what = "records of subtype";
        break;
    }
    // Items are joined with "; ", and each is followed by its names in parentheses when it has
    // any.
    if (!text.empty()) text += "; ";
    text += what;
    for (std::size_t i = 0; i < item.names.size(); ++i) text += (i == 0 ? " (" : ", ") + item.names[i];
    if (!item.names.empty()) text += ")";
  }
  return text;
}

StaError CheckShape(const Dataset& dataset, const char* noColumns, std::string* detail) {
  // The checks run in order: no columns, then a negative count, then each column's length; the
  // first failure wins.
  if (dataset.columns.empty()) return Fail(StaError::kUnsupportedContent, detail, noColumns);
  if (dataset.caseCount < 0) return Fail(StaError::kInternal, detail, "negative case count");
  const std::size_t cases = std::size_t(dataset.caseCount);
  for (const Column& column : dataset.columns) {
    // Only the vector of the column's own kind is measured.
    const std::size_t size = column.kind == ColumnKind::Number ? column.numbers.size() : column.texts.size();
    if (size != cases)
      return Fail(StaError::kInternal, detail, "column " + column.name + " has a wrong length");
  }
  return StaError::kOk;
}

}  // namespace meresszim::statfile
