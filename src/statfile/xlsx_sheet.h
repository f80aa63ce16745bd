// A workbook's worksheet XML read as text: a scanner of its tags with their byte offsets, the
// cells read into a Dataset, and where each row ends, so that new cells can be spliced into the
// sheet without touching a byte of what is there. A worksheet can hold a million rows: a tree of
// it would take many times its size, and writing a tree back would not give the same bytes.
// Private to the workbook parts (xlsx_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace meresszim::statfile::xlsx
