// OpenDocument spreadsheets read, edited and created: see ods_file.h.
#include "statfile/ods_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "statfile/formats.h"
#include "statfile/xlsx_package.h"
#include "statfile/xlsx_sheet.h"

namespace meresszim::statfile {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using xlsx::AppendDecoded;
using xlsx::Attribute;
using xlsx::ColumnGatherer;
using xlsx::Package;
using xlsx::SheetCell;
using xlsx::Tag;

constexpr const char* kContent = "content.xml";
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kTableNamespace = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTextNamespace = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExtNamespace = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
// Values that repeats may stand for, read into memory at most: so many, and eight for each byte
// of the sheet's XML. A file of a few kilobytes could otherwise ask for a million rows of a
// thousand values; a spreadsheet program repeats a row only where rows are the same.
constexpr std::int64_t kRepeatedValuesAllowed = std::int64_t{1} << 18;
constexpr std::int64_t kRepeatedValuesPerByte = 8;

// The prefixes the file gives the namespaces of its elements and attributes ("table:", as
// everyone writes them), and the attribute names made of them.
struct Names {
  std::string table = "table:";
  std::string office = "office:";
  std::string text = "text:";
  std::string calcExt = "calcext:";

  std::string columnsRepeated, rowsRepeated, columnsSpanned, rowsSpanned, tableName;
  std::string valueType, value, dateValue, timeValue, booleanValue, stringValue, calcExtValueType;
  std::string textSpaces;

  // Takes the prefixes declared on the document's root element.
  void Declared(std::string_view attributes) {
    for (std::size_t p = 0; p < attributes.size();) {
      while (p < attributes.size() && IsSpace(attributes[p])) ++p;
      const std::size_t equals = attributes.find('=', p);
      if (equals == std::string_view::npos) break;
      std::string_view name = attributes.substr(p, equals - p);
      while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
      std::size_t open = equals + 1;
      while (open < attributes.size() && IsSpace(attributes[open])) ++open;
      if (open >= attributes.size() || (attributes[open] != '"' && attributes[open] != '\'')) break;
      const std::size_t close = attributes.find(attributes[open], open + 1);
      if (close == std::string_view::npos) break;
      const std::string_view uri = attributes.substr(open + 1, close - open - 1);
      p = close + 1;
      if (name.substr(0, 6) != "xmlns:") continue;
      const std::string prefix = std::string(name.substr(6)) + ':';
      if (uri == kTableNamespace) table = prefix;
      else if (uri == kOfficeNamespace) office = prefix;
      else if (uri == kTextNamespace) text = prefix;
      else if (uri == kCalcExtNamespace) calcExt = prefix;
    }
    Spell();
  }
  void Spell() {
    columnsRepeated = table + "number-columns-repeated";
    rowsRepeated = table + "number-rows-repeated";
    columnsSpanned = table + "number-columns-spanned";
    rowsSpanned = table + "number-rows-spanned";
    tableName = table + "name";
    valueType = office + "value-type";
    value = office + "value";
    dateValue = office + "date-value";
    timeValue = office + "time-value";
    booleanValue = office + "boolean-value";
    stringValue = office + "string-value";
    calcExtValueType = calcExt + "value-type";
    textSpaces = text + "c";
  }
  bool Is(const Tag& tag, const std::string& prefix, std::string_view name) const {
    return tag.name == name && tag.prefix == prefix;
  }
  bool IsCell(const Tag& tag) const {
    return tag.prefix == table && (tag.name == "table-cell" || tag.name == "covered-table-cell");
  }
};

// A row element of the sheet, with where its parts are in content.xml.
struct RowElement {
  std::size_t begin = 0;     // its '<'
  std::size_t tagEnd = 0;    // the end of its start tag
  std::size_t cellsEnd = 0;  // its end tag's '<' (tagEnd for a row written as an empty element)
  std::size_t end = 0;       // the end of its end tag
  std::int32_t repeat = 1;
  std::size_t usedEnd = 0;        // the end of its last cell with anything in it (tagEnd: none)
  std::int32_t usedColumns = 0;   // the columns up to and with that cell
  bool values = false;            // whether its cells hold values: then each repeat is the header or a case
  bool header = false;            // whether its first repeat is the header
  std::int64_t firstCase = 0;     // the case of its first repeat that is one
};

struct Layout {
  Names names;
  std::vector<RowElement> rows;
  std::vector<std::int32_t> columns;  // the sheet's column (from 1) of each column of the dataset
  std::int32_t lastColumn = 0;        // the last column with anything in it, or a merged range's
  std::size_t lastUsedRow = 0;        // the index in rows after the last row with anything in it
};

std::optional<std::int64_t> Count(const std::optional<std::string_view>& text) {
  if (!text) return 1;
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
  if (error != std::errc() || end != text->data() + text->size() || count < 1) return std::nullopt;
  return count;
}

// Days since 30 December 1899 of a date "2024-03-01" or "2024-03-01T12:30:00.5" (a zone is left
// out of it), as Excel and LibreOffice store dates.
std::optional<double> DateSerial(std::string_view text) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  auto number = [&](auto& value, std::size_t digits) {
    const char* from = p;
    const auto [next, error] = std::from_chars(p, std::min(end, p + digits), value);
    p = next;
    return error == std::errc() && next != from;
  };
  if (!number(year, 9) || p >= end || *p++ != '-' || !number(month, 2) || p >= end || *p++ != '-' ||
      !number(day, 2) || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  if (negative) year = -year;
  // Days from the civil date (Howard Hinnant's algorithm).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yearOfEra = unsigned(y - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const double days = double(era) * 146097 + double(dayOfEra) - 719468;
  constexpr double k18991230 = -25569;  // 1899-12-30 from 1970-01-01
  double serial = days - k18991230;
  if (p < end && *p == 'T') {
    ++p;
    unsigned hours = 0;
    unsigned minutes = 0;
    double seconds = 0;
    if (!number(hours, 2) || p >= end || *p++ != ':' || !number(minutes, 2) || p >= end || *p++ != ':')
      return std::nullopt;
    const auto [next, error] = std::from_chars(p, end, seconds);
    if (error != std::errc()) return std::nullopt;
    p = next;
    serial += (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
  }
  // What may follow is a zone ("Z", "+01:00"), which a spreadsheet's date does not use.
  if (p < end && *p != 'Z' && *p != '+' && *p != '-') return std::nullopt;
  return serial;
}

// A fraction of a day of a duration "PT12H30M15.5S" (or "-P1DT2H").
std::optional<double> TimeFraction(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() != 'P') return std::nullopt;
  text.remove_prefix(1);
  double seconds = 0;
  bool inTime = false;
  bool any = false;
  while (!text.empty()) {
    if (text.front() == 'T') {
      inTime = true;
      text.remove_prefix(1);
      continue;
    }
    double amount = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    if (error != std::errc() || next == text.data() + text.size()) return std::nullopt;
    const char unit = *next;
    text.remove_prefix(std::size_t(next - text.data()) + 1);
    if (!inTime && unit == 'D') seconds += amount * 86400;
    else if (!inTime && unit == 'W') seconds += amount * 7 * 86400;
    else if (inTime && unit == 'H') seconds += amount * 3600;
    else if (inTime && unit == 'M') seconds += amount * 60;
    else if (inTime && unit == 'S') seconds += amount;
    else return std::nullopt;  // years and months are no fixed time
    any = true;
  }
  if (!any) return std::nullopt;
  return (negative ? -seconds : seconds) / 86400.0;
}

class TableReader final {
 public:
  TableReader(std::string_view xml, Layout* layout, std::string* detail)
      : scanner_(xml), layout_(layout), detail_(detail), gathered_(detail) {}

  StaError Read(Dataset& dataset);

 private:
  StaError Malformed(const std::string& what) {
    return Fail(StaError::kCorrupt, detail_, "the first sheet: " + what);
  }
  StaError ReadRow(const Tag& rowTag);
  // Reads a cell's value and content; `used` tells whether it holds anything at all.
  StaError ReadCell(const Tag& cellTag, SheetCell& cell, bool& hasValue, bool& used);
  // The text of a paragraph (text:p or text:h) appended to `text`.
  StaError ReadParagraph(const Tag& paragraph, std::string& text);
  // Steps over the rest of an element whose start tag was just read.
  StaError SkipElement(const Tag& start);

  xlsx::Scanner scanner_;
  Layout* layout_;
  std::string* detail_;
  Names names_;
  ColumnGatherer gathered_;
  std::vector<SheetCell> row_;
  std::int64_t rowNumber_ = 0;  // rows read so far
  std::int64_t expanded_ = 0;   // cells with a value read so far, repeats counted
  std::int32_t lastColumn_ = 0;
};

StaError TableReader::Read(Dataset& dataset) {
  Tag tag;
  bool rootSeen = false;
  while (scanner_.Next(tag)) {
    if (!rootSeen && tag.kind != Tag::Kind::End) {
      rootSeen = true;
      names_.Declared(tag.attributes);
      continue;
    }
    if (names_.Is(tag, names_.table, "table") && tag.kind != Tag::Kind::End) break;
  }
  if (scanner_.Failed()) return Malformed("malformed XML");
  if (!names_.Is(tag, names_.table, "table") || tag.kind == Tag::Kind::End)
    return Fail(StaError::kNotDataFile, detail_, "a spreadsheet without a sheet");
  std::string sheetName;
  if (const auto name = Attribute(tag.attributes, names_.tableName); name && !AppendDecoded(*name, sheetName))
    return Malformed("a malformed character reference");
  if (layout_ != nullptr) layout_->names = names_;
  if (tag.kind == Tag::Kind::Start) {
    int depth = 0;  // of tables within the sheet: a sheet's rows are its own only
    while (true) {
      if (!scanner_.Next(tag)) return Malformed(scanner_.Failed() ? "malformed XML" : "the sheet does not end");
      if (names_.Is(tag, names_.table, "table")) {
        if (tag.kind == Tag::Kind::Start) ++depth;
        if (tag.kind == Tag::Kind::End && depth-- == 0) break;
        continue;
      }
      if (depth == 0 && names_.Is(tag, names_.table, "table-row") && tag.kind != Tag::Kind::End) {
        if (const StaError status = ReadRow(tag); status != StaError::kOk) return status;
      }
    }
  }
  if (!gathered_.HeaderSeen()) return Fail(StaError::kNotDataFile, detail_, "the first sheet holds no values");
  gathered_.Finish(dataset, layout_ != nullptr ? &layout_->columns : nullptr);
  dataset.sheetName = std::move(sheetName);
  if (layout_ != nullptr) layout_->lastColumn = lastColumn_;
  return StaError::kOk;
}

StaError TableReader::ReadRow(const Tag& rowTag) {
  const std::optional<std::int64_t> repeat = Count(Attribute(rowTag.attributes, names_.rowsRepeated));
  if (!repeat) return Malformed("a row repeated a number of times that is not one");
  RowElement element;
  element.begin = rowTag.begin;
  element.tagEnd = element.cellsEnd = element.end = element.usedEnd = rowTag.end;
  std::size_t used = 0;
  std::int64_t column = 0;  // the columns of the row read so far
  if (rowTag.kind == Tag::Kind::Start) {
    Tag tag;
    while (true) {
      if (!scanner_.Next(tag)) return Malformed(scanner_.Failed() ? "malformed XML" : "a row that does not end");
      if (names_.Is(tag, names_.table, "table-row") && tag.kind == Tag::Kind::End) {
        element.cellsEnd = tag.begin;
        element.end = tag.end;
        break;
      }
      if (!names_.IsCell(tag) || tag.kind == Tag::Kind::End) {
        if (tag.kind == Tag::Kind::Start) {
          if (const StaError status = SkipElement(tag); status != StaError::kOk) return status;
        }
        continue;
      }
      const std::optional<std::int64_t> times = Count(Attribute(tag.attributes, names_.columnsRepeated));
      if (!times) return Malformed("a cell repeated a number of times that is not one");
      SheetCell cell;
      bool hasValue = false;
      bool anything = false;
      if (const StaError status = ReadCell(tag, cell, hasValue, anything); status != StaError::kOk) return status;
      if (anything) {
        if (column + *times > xlsx::kMaxColumns) return Malformed("a cell beyond the last column");
        element.usedEnd = scanner_.Position();
        element.usedColumns = std::int32_t(column + *times);
        std::int64_t reach = column + *times;
        if (const std::optional<std::int64_t> spanned = Count(Attribute(tag.attributes, names_.columnsSpanned)))
          reach = std::max(reach, column + *spanned);
        lastColumn_ = std::max<std::int32_t>(lastColumn_, std::int32_t(std::min<std::int64_t>(reach, xlsx::kMaxColumns)));
      }
      if (hasValue) {
        expanded_ += *times * *repeat;
        if (expanded_ > kRepeatedValuesAllowed + kRepeatedValuesPerByte * std::int64_t(scanner_.Xml().size())) {
          return Fail(StaError::kUnsupportedContent, detail_,
                      "the first sheet repeats its values more often than a spreadsheet of its size can");
        }
        for (std::int64_t k = 0; k < *times; ++k) {
          if (used == row_.size()) row_.emplace_back();
          row_[used] = cell;
          row_[used++].column = std::int32_t(column + k + 1);
        }
      }
      column += *times;
    }
  }
  if (element.usedEnd != element.tagEnd && rowNumber_ + *repeat > xlsx::kMaxRows)
    return Malformed("a row beyond the sheet's last row");
  rowNumber_ = std::min<std::int64_t>(rowNumber_ + *repeat, std::int64_t{1} << 40);
  element.repeat = std::int32_t(std::min<std::int64_t>(*repeat, xlsx::kMaxRows + 1));
  if (used > 0) {
    element.values = true;
    element.firstCase = gathered_.Cases();
    std::vector<SheetCell> copy;
    for (std::int64_t k = 0; k < *repeat; ++k) {
      if (k + 1 < *repeat) copy.assign(row_.begin(), row_.begin() + std::ptrdiff_t(used));
      std::vector<SheetCell>& cells = k + 1 < *repeat ? copy : row_;
      ColumnGatherer::Row taken = ColumnGatherer::Row::kEmpty;
      if (const StaError status = gathered_.Take(cells, used, taken); status != StaError::kOk) return status;
      if (taken == ColumnGatherer::Row::kHeader) {
        element.header = true;
        element.firstCase = gathered_.Cases();
      }
    }
  }
  if (layout_ != nullptr) {
    layout_->rows.push_back(element);
    if (element.usedEnd != element.tagEnd) layout_->lastUsedRow = layout_->rows.size();
  }
  return StaError::kOk;
}

StaError TableReader::SkipElement(const Tag& start) {
  int depth = 0;
  Tag tag;
  while (scanner_.Next(tag)) {
    if (tag.name != start.name || tag.prefix != start.prefix) continue;
    if (tag.kind == Tag::Kind::Start) ++depth;
    if (tag.kind == Tag::Kind::End && depth-- == 0) return StaError::kOk;
  }
  return Malformed(scanner_.Failed() ? "malformed XML" : "an element that does not end");
}

StaError TableReader::ReadCell(const Tag& cellTag, SheetCell& cell, bool& hasValue, bool& used) {
  const std::string_view attributes = cellTag.attributes;
  const bool covered = cellTag.name == "covered-table-cell";
  used = covered || Attribute(attributes, names_.columnsSpanned) || Attribute(attributes, names_.rowsSpanned);
  std::string text;
  bool paragraphs = false;
  if (cellTag.kind == Tag::Kind::Start) {
    Tag tag;
    while (true) {
      if (!scanner_.Next(tag)) return Malformed(scanner_.Failed() ? "malformed XML" : "a cell that does not end");
      if (tag.kind == Tag::Kind::End && tag.name == cellTag.name && tag.prefix == cellTag.prefix) break;
      if (tag.kind == Tag::Kind::End) continue;
      used = true;  // a paragraph, a note, a picture: the cell is not free to be written
      if (tag.prefix == names_.text && (tag.name == "p" || tag.name == "h")) {
        if (paragraphs) text += '\n';
        paragraphs = true;
        if (tag.kind == Tag::Kind::Start) {
          if (const StaError status = ReadParagraph(tag, text); status != StaError::kOk) return status;
        }
      } else if (tag.kind == Tag::Kind::Start) {
        if (const StaError status = SkipElement(tag); status != StaError::kOk) return status;
      }
    }
  }
  hasValue = false;
  if (covered) return StaError::kOk;  // hidden under a merged cell: it shows nothing
  if (Attribute(attributes, names_.calcExtValueType) == std::optional<std::string_view>("error")) {
    return StaError::kOk;  // #DIV/0!, #N/A: missing
  }
  const std::string_view type = Attribute(attributes, names_.valueType).value_or("");
  if (type.empty()) return StaError::kOk;  // an empty cell, or a formula no program calculated
  used = true;
  const auto attribute = [&](const std::string& name) -> std::optional<std::string> {
    const std::optional<std::string_view> raw = Attribute(attributes, name);
    std::string decoded;
    if (!raw || !AppendDecoded(*raw, decoded)) return std::nullopt;
    return decoded;
  };
  if (type == "date" || type == "time") {
    const std::optional<std::string> value = attribute(type == "date" ? names_.dateValue : names_.timeValue);
    const std::optional<double> number =
        !value ? std::nullopt : (type == "date" ? DateSerial(*value) : TimeFraction(*value));
    if (!number) return Malformed("a " + std::string(type) + " cell holding \"" + value.value_or("").substr(0, 40) + "\"");
    cell.number = *number;
  } else if (type == "boolean") {
    const std::optional<std::string> value = attribute(names_.booleanValue);
    if (value == "true" || value == "1") cell.number = 1;
    else if (value == "false" || value == "0") cell.number = 0;
    else return Malformed("a boolean that is neither");
  } else if (type == "string") {
    cell.text = true;
    if (const std::optional<std::string> value = attribute(names_.stringValue)) cell.value = *value;
    else cell.value = std::move(text);
    if (cell.value.empty()) return StaError::kOk;  // an empty text is an empty cell
    if (cell.value.size() > xlsx::kMaxCellText * 4) return Malformed("a text longer than a cell holds");
  } else if (type == "void") {
    return StaError::kOk;
  } else {
    // A number, a percentage (as a fraction), an amount of money: the number stored.
    const std::optional<std::string> value = attribute(names_.value);
    if (!value) return Malformed("a cell of type \"" + std::string(type.substr(0, 20)) + "\" without a value");
    const char* end = value->data() + value->size();
    const char* from = value->data() + (!value->empty() && value->front() == '+' ? 1 : 0);
    const auto [next, error] = std::from_chars(from, end, cell.number);
    if (next != end || value->empty() || (error != std::errc() && error != std::errc::result_out_of_range) ||
        (error == std::errc() && std::isnan(cell.number))) {
      return Malformed("a number cell holding \"" + value->substr(0, 40) + "\"");
    }
    if (error == std::errc::result_out_of_range) {
      const std::size_t exponent = value->find_first_of("eE");
      const bool tiny = exponent != std::string::npos && exponent + 1 < value->size() && (*value)[exponent + 1] == '-';
      const bool negative = value->front() == '-';
      cell.number = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
  }
  hasValue = true;
  return StaError::kOk;
}

StaError TableReader::ReadParagraph(const Tag& paragraph, std::string& text) {
  // A paragraph's white space is one space wherever it runs, and none at its start; spaces,
  // tabs and line breaks that count are elements of their own.
  bool atStart = true;
  bool afterSpace = false;
  const auto character = [&](std::string_view raw) -> bool {
    std::string decoded;
    if (!AppendDecoded(raw, decoded)) return false;
    for (const char c : decoded) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (!atStart && !afterSpace) text += ' ';
        afterSpace = true;
      } else {
        text += c;
        atStart = afterSpace = false;
      }
    }
    return true;
  };
  std::size_t from = paragraph.end;
  Tag tag;
  while (true) {
    if (!scanner_.Next(tag)) return Malformed(scanner_.Failed() ? "malformed XML" : "a paragraph that does not end");
    if (!character(scanner_.Xml().substr(from, tag.begin - from))) return Malformed("a malformed character reference");
    from = tag.end;
    if (tag.kind == Tag::Kind::End && tag.name == paragraph.name && tag.prefix == paragraph.prefix) return StaError::kOk;
    if (tag.kind == Tag::Kind::End) continue;
    if (tag.prefix == names_.text && tag.name == "s") {
      const std::optional<std::int64_t> spaces = Count(Attribute(tag.attributes, names_.textSpaces));
      if (!spaces || *spaces > std::int64_t(xlsx::kMaxCellText)) return Malformed("a run of spaces that is not one");
      text.append(std::size_t(*spaces), ' ');
    } else if (tag.prefix == names_.text && tag.name == "tab") {
      text += '\t';
    } else if (tag.prefix == names_.text && tag.name == "line-break") {
      text += '\n';
    } else if (tag.prefix == names_.text && (tag.name == "span" || tag.name == "a")) {
      continue;  // its text is the paragraph's
    } else if (tag.kind == Tag::Kind::Start) {  // a note, an annotation, a field: not the cell's text
      if (const StaError status = SkipElement(tag); status != StaError::kOk) return status;
      from = scanner_.Position();
      continue;
    } else {
      continue;
    }
    atStart = afterSpace = false;
    if (tag.kind == Tag::Kind::Start) {
      if (const StaError status = SkipElement(tag); status != StaError::kOk) return status;
      from = scanner_.Position();
    }
  }
}

// --- Writing -------------------------------------------------------------------------------------

// Appends each of `parts` to `out`.
template <class Out, class... Parts>
void Put(Out& out, const Parts&... parts) {
  ((out += parts), ...);
}

// Writes cells in the file's own prefixes.
class CellWriter final {
 public:
  explicit CellWriter(const Names& names) : names_(names) {}

  template <class Out>
  void Number(Out& out, double value) const {
    char buffer[32];
    const std::string_view text(buffer, std::size_t(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
    Put(out, '<', names_.table, "table-cell ", names_.valueType, "=\"float\" ", names_.value, "=\"", text, "\"><",
        names_.text, "p>", text, "</", names_.text, "p></", names_.table, "table-cell>");
  }

  // A text as paragraphs, one for each line; spaces that a paragraph would fold into one, and
  // tabs, as the elements that keep them.
  template <class Out>
  void Text(Out& out, std::string_view text) const {
    Put(out, '<', names_.table, "table-cell ", names_.valueType, "=\"string\"><", names_.text, "p>");
    bool atStart = true;
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '\n' || c == '\r') {
        i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        Put(out, "</", names_.text, "p><", names_.text, "p>");
        atStart = true;
      } else if (c == '\t') {
        ++i;
        Put(out, '<', names_.text, "tab/>");
        atStart = false;
      } else if (c == ' ') {
        std::size_t run = 0;
        while (i < text.size() && text[i] == ' ') ++run, ++i;
        if (!atStart) {
          out += ' ';
          --run;
        }
        if (run > 0) {
          Put(out, '<', names_.text, "s");
          if (run > 1) Put(out, ' ', names_.textSpaces, "=\"", std::to_string(run), '"');
          out += "/>";
        }
        atStart = false;
      } else {
        const std::size_t next = std::min(text.find_first_of("\n\r\t ", i), text.size());
        xlsx::AppendEscaped(text.substr(i, next - i), out);
        i = next;
        atStart = false;
      }
    }
    Put(out, "</", names_.text, "p></", names_.table, "table-cell>");
  }

  // `count` empty cells.
  template <class Out>
  void Empty(Out& out, std::int64_t count) const {
    Put(out, '<', names_.table, "table-cell");
    if (count > 1) Put(out, ' ', names_.columnsRepeated, "=\"", std::to_string(count), '"');
    out += "/>";
  }

  // The cell of a column in a case that has a value there.
  template <class Out>
  void Value(Out& out, const Column& data, std::size_t index) const {
    if (data.kind == ColumnKind::Text) Text(out, data.texts[index]);
    else Number(out, data.numbers[index]);
  }

 private:
  const Names& names_;
};

// An element's start tag again, with its repeat attribute `name` set to `count` (left out for 1).
template <class Out>
void Retagged(Out& out, const Tag& tag, const std::string& name, std::int64_t count, bool empty) {
  Put(out, '<', tag.prefix, tag.name);
  const std::string_view attributes = tag.attributes;
  if (const std::optional<std::string_view> old = Attribute(attributes, name)) {
    // Cut the attribute out: from the space before its name to its closing quote.
    const std::size_t valueBegin = std::size_t(old->data() - attributes.data());
    std::size_t nameBegin = attributes.rfind(name, valueBegin);
    while (nameBegin > 0 && IsSpace(attributes[nameBegin - 1])) --nameBegin;
    Put(out, attributes.substr(0, nameBegin), attributes.substr(valueBegin + old->size() + 1));
  } else {
    out += attributes;
  }
  while (!out.empty() && IsSpace(out.back())) out.pop_back();
  if (count > 1) Put(out, ' ', name, "=\"", std::to_string(count), '"');
  out += empty ? "/>" : ">";
}

// The cells of a row that hold nothing, from `from` to `to` in the text (the first of them in
// column `column`, from 1), with new cells put at their columns: an empty cell (or a run of them)
// where a new one goes is split around it, and beyond the row's cells the gap to a new one is
// filled with empty cells. `cells` gives each new cell's column and writes it.
template <class Out, class Cells>
StaError SpliceCells(std::string_view xml, std::size_t from, std::size_t to, std::int64_t column, const Names& names,
                     const Cells& cells, Out& out) {
  const CellWriter writer(names);
  std::size_t next = 0;  // the next new cell
  xlsx::Scanner scanner(xml.substr(0, to));
  scanner.SeekTo(from);
  Tag tag;
  while (scanner.Next(tag)) {
    if (!names.IsCell(tag) || tag.kind == Tag::Kind::End) return StaError::kCorrupt;
    std::size_t elementEnd = tag.end;
    if (tag.kind == Tag::Kind::Start) {
      Tag end;
      if (!scanner.Next(end) || end.kind != Tag::Kind::End || end.name != tag.name) return StaError::kCorrupt;
      elementEnd = end.end;
    }
    const std::int64_t times = Count(Attribute(tag.attributes, names.columnsRepeated)).value_or(1);
    if (next >= cells.size() || cells.ColumnOf(next) >= column + times) {
      out += xml.substr(tag.begin, elementEnd - tag.begin);
    } else {
      std::int64_t at = column;
      while (next < cells.size() && cells.ColumnOf(next) < column + times) {
        if (cells.ColumnOf(next) > at) Retagged(out, tag, names.columnsRepeated, cells.ColumnOf(next) - at, true);
        cells.Write(next, writer, out);
        at = cells.ColumnOf(next++) + 1;
      }
      if (column + times > at) Retagged(out, tag, names.columnsRepeated, column + times - at, true);
    }
    column += times;
  }
  if (scanner.Failed()) return StaError::kCorrupt;
  for (; next < cells.size(); ++next) {
    if (cells.ColumnOf(next) > column) writer.Empty(out, cells.ColumnOf(next) - column);
    cells.Write(next, writer, out);
    column = cells.ColumnOf(next) + 1;
  }
  return StaError::kOk;
}

// The new cells of one row: the columns of the dataset from `first` on, each at its sheet column
// (from 1), for one case or the header.
struct RowCells {
  const Dataset& dataset;
  const std::vector<std::int32_t>& sheetColumn;
  std::vector<std::size_t> present;  // the dataset's columns with a value here
  std::optional<std::size_t> index;  // the case; none: the header

  RowCells(const Dataset& data, const std::vector<std::int32_t>& columns, std::size_t first,
           std::optional<std::size_t> caseIndex)
      : dataset(data), sheetColumn(columns), index(caseIndex) {
    for (std::size_t c = first; c < dataset.columns.size(); ++c) {
      const statfile::Column& column = dataset.columns[c];
      const bool has = !index || (column.kind == ColumnKind::Text ? !column.texts[*index].empty()
                                                                  : !std::isnan(column.numbers[*index]));
      if (has) present.push_back(c);
    }
  }
  std::size_t size() const { return present.size(); }
  std::int64_t ColumnOf(std::size_t k) const { return sheetColumn[present[k]]; }
  template <class Out>
  void Write(std::size_t k, const CellWriter& writer, Out& out) const {
    const statfile::Column& column = dataset.columns[present[k]];
    if (!index) writer.Text(out, column.name);
    else writer.Value(out, column, *index);
  }
};

StaError EditTable(const Dataset& dataset, const Dataset& before, const Layout& layout, xlsx::SplicedText& edited,
                   std::string* detail) {
  if (const StaError status = CheckShape(dataset, "a spreadsheet needs a column", detail); status != StaError::kOk)
    return status;
  if (const StaError status = xlsx::CheckOnlyAdded(dataset, before, detail); status != StaError::kOk) return status;
  const std::size_t kept = before.columns.size();
  const std::size_t keptCases = std::size_t(before.caseCount);
  std::vector<std::int32_t> sheetColumn = layout.columns;
  for (std::size_t c = kept; c < dataset.columns.size(); ++c)
    sheetColumn.push_back(layout.lastColumn + 1 + std::int32_t(c - kept));
  std::vector<std::size_t> newCases;
  for (std::size_t i = keptCases; i < std::size_t(dataset.caseCount); ++i)
    if (xlsx::HasValue(dataset, i)) newCases.push_back(i);
  std::int64_t usedRows = 0;
  for (std::size_t r = 0; r < layout.lastUsedRow; ++r) usedRows += layout.rows[r].repeat;
  if (const StaError status = xlsx::CheckWritable(dataset, kept, keptCases, sheetColumn.back(),
                                                  usedRows + std::int64_t(newCases.size()), detail);
      status != StaError::kOk) {
    return status;
  }
  const std::string_view xml = edited.Original();
  const Names& names = layout.names;
  LargeText& added = edited.Added();
  const std::string rowEnd = "</" + names.table + "table-row>";
  bool malformed = false;
  const auto splice = [&](std::size_t from, std::size_t to, std::int64_t column, const RowCells& cells) {
    malformed = SpliceCells(xml, from, to, column, names, cells, added) != StaError::kOk || malformed;
  };
  // A row's start tag as read, to be written again with another repeat count.
  const auto startTagOf = [&](const RowElement& row) {
    xlsx::Scanner scanner(xml.substr(0, row.tagEnd));
    scanner.SeekTo(row.begin);
    Tag tag;
    malformed = !scanner.Next(tag) || malformed;
    return tag;
  };

  // The header and the cases that are there, with the new columns' cells.
  if (dataset.columns.size() > kept) {
    for (const RowElement& row : layout.rows) {
      if (!row.values) continue;
      const auto cellsOf = [&](std::int32_t copy) {
        const bool header = row.header && copy == 0;
        const std::size_t index = std::size_t(row.firstCase) + std::size_t(copy - (row.header ? 1 : 0));
        return RowCells(dataset, sheetColumn, kept, header ? std::nullopt : std::optional<std::size_t>(index));
      };
      if (row.repeat == 1) {
        malformed = !edited.KeepUpTo(row.usedEnd) || malformed;
        splice(row.usedEnd, row.cellsEnd, row.usedColumns + 1, cellsOf(0));
        edited.SkipTo(row.cellsEnd);
        continue;
      }
      // Rows the file repeats become one row each, as each case gets its own value.
      malformed = !edited.KeepUpTo(row.begin) || malformed;
      const Tag start = startTagOf(row);
      for (std::int32_t copy = 0; copy < row.repeat; ++copy) {
        Retagged(added, start, names.rowsRepeated, 1, false);
        added += xml.substr(row.tagEnd, row.usedEnd - row.tagEnd);
        splice(row.usedEnd, row.cellsEnd, row.usedColumns + 1, cellsOf(copy));
        added += rowEnd;
      }
      edited.SkipTo(row.end);
    }
  }

  // The new cases, into the empty rows after the last that holds anything, then into new ones.
  std::size_t next = 0;
  for (std::size_t r = layout.lastUsedRow; r < layout.rows.size() && next < newCases.size(); ++r) {
    const RowElement& row = layout.rows[r];
    malformed = !edited.KeepUpTo(row.begin) || malformed;
    const std::int64_t taken = std::min<std::int64_t>(row.repeat, std::int64_t(newCases.size() - next));
    const Tag start = startTagOf(row);
    for (std::int64_t k = 0; k < taken; ++k) {
      Retagged(added, start, names.rowsRepeated, 1, false);
      splice(row.tagEnd, row.cellsEnd, 1, RowCells(dataset, sheetColumn, 0, newCases[next++]));
      added += rowEnd;
    }
    if (taken < row.repeat) {  // the rest of the repeated empty rows
      const bool empty = row.cellsEnd == row.tagEnd;
      Retagged(added, start, names.rowsRepeated, row.repeat - taken, empty);
      if (!empty) added += xml.substr(row.tagEnd, row.end - row.tagEnd);
    }
    edited.SkipTo(row.end);
  }
  if (next < newCases.size()) {
    const std::size_t at = layout.rows.empty() ? 0 : layout.rows.back().end;
    malformed = !edited.KeepUpTo(at) || malformed;
    for (; next < newCases.size(); ++next) {
      added += '<' + names.table + "table-row>";
      splice(at, at, 1, RowCells(dataset, sheetColumn, 0, newCases[next]));
      added += rowEnd;
    }
  }
  edited.KeepUpTo(xml.size());
  if (malformed) return Fail(StaError::kCorrupt, detail, "the first sheet: its rows are not as they were read");
  return StaError::kOk;
}

// The spreadsheet's content: its package and content.xml, read into `dataset`.
struct OpenedSpreadsheet {
  Package package;
  xlsx::PartBytes content;
};

StaError OpenSpreadsheet(std::string_view bytes, Package::Use use, OpenedSpreadsheet& opened, Dataset& dataset,
                         Layout* layout, std::string* detail) {
  if (const StaError status = opened.package.Open(bytes, detail, use); status != StaError::kOk) return status;
  // An OpenDocument file names its kind first; one without the name is taken by its content.
  if (opened.package.Has("mimetype")) {
    xlsx::PartBytes type;
    if (const StaError status = opened.package.Read("mimetype", type, detail); status != StaError::kOk) return status;
    std::string_view named = View(type);
    while (!named.empty() && (named.back() == '\n' || named.back() == '\r' || named.back() == ' ')) named.remove_suffix(1);
    if (named != kMimeType && named != std::string(kMimeType) + "-template")
      return Fail(StaError::kNotDataFile, detail, "an OpenDocument file that is no spreadsheet");
  }
  if (!opened.package.Has(kContent)) return Fail(StaError::kNotDataFile, detail, "a zip package without content.xml");
  if (const StaError status = opened.package.Read(kContent, opened.content, detail); status != StaError::kOk)
    return status;
  Dataset read;
  if (const StaError status = TableReader(View(opened.content), layout, detail).Read(read); status != StaError::kOk)
    return status;
  dataset = std::move(read);
  return StaError::kOk;
}

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A new spreadsheet of one sheet: the names in its first row, a case in each row after it.
StaError NewSpreadsheet(const Dataset& dataset, std::string& bytes, std::string* detail) {
  if (const StaError status = CheckShape(dataset, "a spreadsheet needs a column", detail); status != StaError::kOk)
    return status;
  std::size_t rows = 1;
  for (std::size_t i = 0; i < std::size_t(dataset.caseCount); ++i) rows += xlsx::HasValue(dataset, i) ? 1 : 0;
  const std::int32_t columns = std::int32_t(std::min<std::size_t>(dataset.columns.size(), xlsx::kMaxColumns + 1));
  if (const StaError status = xlsx::CheckWritable(dataset, 0, 0, columns, std::int64_t(rows), detail);
      status != StaError::kOk) {
    return status;
  }
  Names names;
  names.Spell();
  std::string name;
  xlsx::AppendEscaped(xlsx::NewSheetName(dataset), name);
  std::string content = kXmlDeclaration;
  content += "<office:document-content xmlns:office=\"";
  content += kOfficeNamespace;
  content += "\" xmlns:table=\"";
  content += kTableNamespace;
  content += "\" xmlns:text=\"";
  content += kTextNamespace;
  content += "\" office:version=\"1.2\"><office:body><office:spreadsheet><table:table table:name=\"" + name +
             "\"><table:table-column";
  if (columns > 1) content += " table:number-columns-repeated=\"" + std::to_string(columns) + "\"";
  content += "/>";
  // The header and each case with a value, as a run adds rows to a sheet.
  std::vector<std::int32_t> sheetColumn(dataset.columns.size());
  std::iota(sheetColumn.begin(), sheetColumn.end(), 1);
  const auto row = [&](std::optional<std::size_t> index) {
    content += "<table:table-row>";
    SpliceCells({}, 0, 0, 1, names, RowCells(dataset, sheetColumn, 0, index), content);
    content += "</table:table-row>";
  };
  row(std::nullopt);
  for (std::size_t i = 0; i < std::size_t(dataset.caseCount); ++i)
    if (xlsx::HasValue(dataset, i)) row(i);
  content += "</table:table></office:spreadsheet></office:body></office:document-content>";
  const std::string manifest = std::string(kXmlDeclaration) +
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
      std::string(kMimeType) + "\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";
  const std::string styles = std::string(kXmlDeclaration) + "<office:document-styles xmlns:office=\"" +
      std::string(kOfficeNamespace) + "\" office:version=\"1.2\"/>";
  // The kind of the file first and stored, so that it can be known by its first bytes.
  return xlsx::NewPackage({{"mimetype", std::string(kMimeType), true},
                           {"META-INF/manifest.xml", manifest},
                           {kContent, content},
                           {"styles.xml", styles}},
                          bytes, detail);
}

}  // namespace

StaError ParseOds(std::string_view bytes, Dataset& dataset, std::string* detail) {
  try {
    OpenedSpreadsheet opened;
    return OpenSpreadsheet(bytes, Package::Use::kRead, opened, dataset, nullptr, detail);
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the spreadsheet does not fit into memory");
  }
}

StaError FormatOds(const Dataset& dataset, std::string& bytes, std::string* detail, std::string_view original) {
  try {
    if (original.empty()) return NewSpreadsheet(dataset, bytes, detail);
    OpenedSpreadsheet opened;
    Dataset before;
    Layout layout;
    if (const StaError status = OpenSpreadsheet(original, Package::Use::kWrite, opened, before, &layout, detail);
        status != StaError::kOk) {
      return status;
    }
    xlsx::DeflatedText deflated;
    {
      xlsx::SplicedText edited(View(opened.content));
      if (const StaError status = EditTable(dataset, before, layout, edited, detail); status != StaError::kOk)
        return status;
      if (edited.IsOriginal()) {  // nothing added: the package stays as it is
        bytes.assign(original);
        return StaError::kOk;
      }
      if (const StaError status = deflated.Deflate(edited, detail); status != StaError::kOk) return status;
    }
    xlsx::PartBytes().swap(opened.content);
    return opened.package.ReplaceAndWrite(kContent, deflated, bytes, detail);
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the spreadsheet does not fit into memory");
  }
}

StaError ReadOdsFile(const std::string& path, Dataset& dataset, std::string* detail, FileIdentity* identity) {
  LargeText bytes;
  if (const StaError status = ReadWholeFile(path, bytes, detail, identity); status != StaError::kOk) return status;
  return ParseOds(std::string_view(bytes.data(), bytes.size()), dataset, detail);
}

StaError WriteOdsFile(const std::string& path, const Dataset& dataset, std::string* detail, FileIdentity* written,
                      std::string_view original, const CommitRule& rule) {
  std::string bytes;
  if (const StaError status = FormatOds(dataset, bytes, detail, original); status != StaError::kOk) return status;
  return WriteFileAtomically(path, bytes, detail, written, rule);
}

}  // namespace meresszim::statfile
