// CSV as spreadsheets write it, in the two dialects statool reads: comma-separated with decimal
// points, and semicolon-separated with decimal commas (what Hungarian spreadsheets save). The
// dialect is told from the header row. Also the number texts statool writes.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace meresszim::statool {

// The one error of statool: a message fit for the user, place included where there is one.
class StatoolError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CsvTable final {
  std::vector<std::string> names;
  std::vector<double> cells;  // row-major, one row per data line; kStaMissing for empty cells

  std::size_t RowCount() const { return names.empty() ? 0 : cells.size() / names.size(); }
};

// Reads a CSV text whose first row names the columns. A UTF-8 byte order mark is skipped,
// quoted fields may hold separators, doubled quotes and line breaks, both line-break styles are
// accepted, and empty lines are skipped. Throws StatoolError naming the line and column.
CsvTable ReadCsv(std::string_view text);

// The shortest text that reads back as the same double; empty for a missing value.
std::string FormatNumber(double value);

// A field for the comma dialect, quoted when it would not read back as it is. Semicolons are
// quoted too: outside quotes in a header they would make the text read as the other dialect.
std::string QuoteField(std::string_view text);

}  // namespace meresszim::statool
