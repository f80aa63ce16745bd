// A workbook's worksheet XML read as text: a scanner of its tags with their byte offsets, the
// cells read into a Dataset, and where each row ends, so that new cells can be spliced into the
// sheet without touching a byte of what is there. A worksheet can hold a million rows: a tree of
// it would take many times its size, and writing a tree back would not give the same bytes.
// What both workbook formats share is here too: the tag scanner, the gathering of a sheet's rows
// into columns, and the checks of what is written. Private to the workbook parts (xlsx_*.cpp,
// ods_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile::xlsx {

inline constexpr std::int32_t kMaxRows = 1048576;   // a worksheet's rows, as Excel has them
inline constexpr std::int32_t kMaxColumns = 16384;  // and its columns, A … XFD
inline constexpr std::size_t kMaxCellText = 32767;  // characters Excel holds in one cell

// One tag of an XML text, with the offsets of its '<' and of the byte after its '>'.
struct Tag {
  enum class Kind { Start, End, Empty };
  Kind kind = Kind::Start;
  std::string_view name;        // without its namespace prefix
  std::string_view prefix;      // "x:" or empty
  std::string_view attributes;  // the raw text between the name and the '>' (or "/>")
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The tags of an XML text in order; comments, processing instructions and CDATA sections are
// stepped over (a CDATA section stays in the text between tags). A document type declaration is
// refused: nothing in a workbook has one.
class Scanner final {
 public:
  explicit Scanner(std::string_view xml) : xml_(xml) {}
  // The next tag; false at the end of the text, or when the markup is malformed (Failed()).
  bool Next(Tag& tag);
  bool Failed() const { return failed_; }
  std::string_view Xml() const { return xml_; }
  // Where the next tag is looked for: after the last one read.
  std::size_t Position() const { return at_; }
  // Goes on from `offset`, which must be outside of any markup.
  void SeekTo(std::size_t offset) { at_ = offset; }

 private:
  std::string_view xml_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The raw value of attribute `name` (matched as written, prefix included); nothing when absent.
std::optional<std::string_view> Attribute(std::string_view attributes, std::string_view name);

// Appends the character data of `raw` to `out`: references decoded, CDATA sections unwrapped.
// false for a malformed reference.
bool AppendDecoded(std::string_view raw, std::string& out);

// "AB12" → column 28, row 12 (either may be absent: 0). false for a reference that is neither.
bool ParseCellReference(std::string_view reference, std::int32_t& column, std::int32_t& row);
// Column 28 → "AB".
std::string ColumnLetters(std::int32_t column);

// Where a row of the sheet ends: the offset of its "</row>".
struct RowPlace {
  std::int32_t row = 0;
  std::size_t end = 0;
};

// What an edit of the sheet needs to know of it.
struct SheetLayout {
  std::string prefix;                 // the namespace prefix of the sheet's elements ("x:"), usually none
  std::vector<std::int32_t> columns;  // the sheet's column (from 1) of each column of the dataset
  RowPlace header;                    // the row that names the columns
  std::vector<RowPlace> cases;        // the row of each case
  std::int32_t lastRow = 0;           // the last row of the sheet, with or without values
  std::int32_t lastColumn = 0;        // the last column that any cell or merged range reaches
  std::size_t sheetDataEnd = 0;       // the offset of "</sheetData>", or of "<sheetData/>"
  std::size_t sheetDataEmptyEnd = 0;  // the end of "<sheetData/>"; 0 when it has an end tag
  std::size_t dimensionBegin = 0;     // the raw value of <dimension ref="…">: its offsets …
  std::size_t dimensionEnd = 0;       // … (both 0 when the sheet has none)
};

// Reads the worksheet `xml` into `dataset`, with the texts of `sharedStrings`; fills `layout`
// when given. A sheet without a value is kNotDataFile.
StaError ReadSheet(std::string_view xml, const std::vector<std::string>& sharedStrings, Dataset& dataset,
                   SheetLayout* layout, std::string* detail);

// --- Shared by both workbook formats -------------------------------------------------------------

// A cell with a value, of a row before it is known to be the header or a case.
struct SheetCell {
  std::int32_t column = 0;  // from 1
  bool text = false;
  double number = kStaMissing;
  std::string value;  // the text of a text cell
};

// A sheet's rows gathered into columns: the first row with a value names them, every later row
// with a value is a case. A value in a column the header did not name starts that column, missing
// in the cases before; a column with any text is a text column, as in CSV.
class ColumnGatherer final {
 public:
  explicit ColumnGatherer(std::string* detail) : detail_(detail) {}
  enum class Row { kEmpty, kHeader, kCase };
  // Takes the first `used` of `cells` (in column order, moved from) as the sheet's next row.
  StaError Take(std::vector<SheetCell>& cells, std::size_t used, Row& row);
  bool HeaderSeen() const { return headerSeen_; }
  std::int64_t Cases() const { return cases_; }
  // The columns gathered, in the sheet's order; `sheetColumns` gets the sheet's column of each.
  void Finish(Dataset& dataset, std::vector<std::int32_t>* sheetColumns);

 private:
  struct Builder {
    std::string name;
    bool text = false;
    Numbers numbers;
    std::vector<std::string> texts;
  };
  static void MakeText(Builder& column);

  std::string* detail_;
  std::map<std::int32_t, Builder> columns_;
  bool headerSeen_ = false;
  std::int64_t cases_ = 0;
};

// Whether XML 1.0 can carry the text at all: no control character but tab and line ends.
bool XmlCanHold(std::string_view text);

// Appends `text` with XML's special characters (and a carriage return) escaped.
template <class Out>
void AppendEscaped(std::string_view text, Out& out) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// The name of a new workbook's sheet: the one the dataset was read from when a sheet may bear it,
// otherwise "Munka1", as a Hungarian spreadsheet names its first.
std::string NewSheetName(const Dataset& dataset);

// Whether case `index` has a value in any column: a case without one is no row of a sheet.
bool HasValue(const Dataset& dataset, std::size_t index);

// Whether `dataset` is `before` with columns and cases added, and nothing of it changed or taken
// away: a sheet's cells that are there are never rewritten.
StaError CheckOnlyAdded(const Dataset& dataset, const Dataset& before, std::string* detail);

// What a sheet cannot hold, among the cells to be written (the columns from `firstColumn` on, and
// every column of the cases from `firstCase` on): text XML cannot carry, a text longer than a
// cell, an infinity, more rows or columns than a sheet has. The cells already in the sheet are
// not written, so they are not judged.
StaError CheckWritable(const Dataset& dataset, std::size_t firstColumn, std::size_t firstCase,
                       std::int32_t lastColumn, std::int64_t lastRow, std::string* detail);

}  // namespace meresszim::statfile::xlsx
