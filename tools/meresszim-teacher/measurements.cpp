/*
 * Reads a student's measurement file into a Measurements record and returns an empty string on
 * success or a Hungarian reason on failure. The response column is chosen by name. The factor
 * columns are chosen by the names X1 … Xn or, failing that, by position just before the results.
 * Rows with a NaN factor or result are skipped, while an infinite value rejects the whole file.
 * read is appended to, not cleared, and may already hold a label and a result column name when an
 * error is returned.
 */
#include "measurements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "openfile/open_file.h"
#include "statfile/shown_text.h"
#include "statfile/statfile_internal.h"

namespace meresszim::teacher {

namespace {

// EREDMENY, EREDMENY2, EREDMENY3, …: the names a series run gives its results.
bool IsResultName(const std::string& name) {
  // The prefix must match exactly, case included, and only digits may follow, possibly none, so
  // the bare base name matches too.
  const std::string base = kResultVariableName;
  if (name.compare(0, base.size(), base) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()), name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Letters are folded byte by byte with toupper, so only single-byte letters compare equal across
// case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

std::string ReadMeasurements(const ProcessModel& model, const std::string& path, const std::string& column,
                             Measurements& read) {
  std::error_code code;
  // The error_code overload keeps a missing or unreadable path from throwing.
  const auto status = std::filesystem::status(path, code);
  if (code || !std::filesystem::exists(status)) return "a fájl nem található";
  if (!std::filesystem::is_regular_file(status))
    return "nem közönséges fájl (mappa, eszköz vagy cső), nem olvasom";
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  if (const StaError error = statfile::DataFile::Open(path, statfile::Access::ReadOnly, file, &detail);
      error != StaError::kOk) {
    return "a fájl nem nyitható meg (" + std::string(StaErrorMessage(StaStatus(error))) +
           (detail.empty() ? "" : ": " + statfile::ShownText(detail)) + ")";
  }
  const statfile::Dataset& data = file->Data();
  read.label = data.fileLabel;
  const auto isNumber = [&data](int c) {
    return data.columns[static_cast<std::size_t>(c)].kind == statfile::ColumnKind::Number;
  };
  const int count = static_cast<int>(data.columns.size());
  int result = -1, firstResult = -1;
  for (int c = 0; c < count; ++c) {
    const std::string& name = data.columns[static_cast<std::size_t>(c)].name;
    if (IsResultName(name) && firstResult < 0) firstResult = c;
    // Without a requested column, the last numeric result-named column wins. With one, the last
    // column matching the name ignoring case wins, of any kind, and its kind is checked below.
    // firstResult records the first result-named column of any kind.
    if (column.empty() ? IsResultName(name) && isNumber(c) : SameNameIgnoringCase(name, column)) result = c;
  }
  if (result < 0)
    return column.empty() ? "nincs benne EREDMENY nevű számváltozó"
                          : "nincs benne " + column + " nevű változó";
  if (!isNumber(result)) return "a(z) " + column + " változó nem szám";
  read.resultColumn = data.columns[static_cast<std::size_t>(result)].name;
  const auto find = [&](const std::string& name) -> int {
    for (int c = 0; c < count; ++c)
      if (data.columns[static_cast<std::size_t>(c)].name == name && isNumber(c)) return c;
    return -1;
  };
  std::vector<int> columns;
  // Factor columns named X1 … Xn must match exactly, case included, and be numeric; any miss gives
  // -1.
  for (int i = 1; i <= model.FactorCount; ++i) columns.push_back(find("X" + std::to_string(i)));
  if (std::count(columns.begin(), columns.end(), -1) > 0) {
    // A run design names its factors as it likes: the n number variables before the results
    // (a design run more than once holds several result columns, none of them a factor).
    const int end = firstResult < 0 ? result : firstResult;
    // For example, with two factors and columns A, B, EREDMENY and EREDMENY2, end is 2 and the
    // factors are columns 0 and 1.
    if (end < model.FactorCount)
      return "az EREDMENY előtt nincs " + std::to_string(model.FactorCount) + " faktorváltozó";
    // The positional fallback replaces every factor column, including any that were found by name.
    for (int i = 0; i < model.FactorCount; ++i)
      columns[static_cast<std::size_t>(i)] = end - model.FactorCount + i;
    for (const int c : columns)
      if (!isNumber(c))
        return "a faktorok oszlopa (" + data.columns[static_cast<std::size_t>(c)].name + ") nem szám";
  }
  // Case numbers stored and reported are 1-based.
  for (std::int32_t row = 0; row < data.caseCount; ++row) {
    std::vector<double> values;
    bool complete = true;
    for (const int c : columns) {
      values.push_back(data.columns[static_cast<std::size_t>(c)].numbers[static_cast<std::size_t>(row)]);
      complete = complete && !std::isnan(values.back());
    }
    const double y = data.columns[static_cast<std::size_t>(result)].numbers[static_cast<std::size_t>(row)];
    // A NaN in any factor or in the result marks an incomplete case, which is skipped without
    // error.
    if (!complete || std::isnan(y)) continue;
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (!std::isfinite(values[i]))
        return "a(z) " + std::to_string(row + 1) + ". eset " +
               data.columns[static_cast<std::size_t>(columns[i])].name + " értéke nem véges szám";
    if (!std::isfinite(y))
      return "a(z) " + std::to_string(row + 1) + ". eset " + read.resultColumn + " értéke nem véges szám";
    read.caseNos.push_back(row + 1);
    read.factors.push_back(std::move(values));
    read.results.push_back(y);
  }
  // A file whose every case was skipped counts as having no measurements.
  if (read.results.empty()) return "nincs benne mérés";
  return {};
}

}  // namespace meresszim::teacher
