// The worksheet scanner and reader: see xlsx_sheet.h.
#include "statfile/xlsx_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "statfile/formats.h"
#include "statfile/names.h"

namespace meresszim::statfile::xlsx {
namespace {

// Only the four whitespace characters XML allows between markup count; anything else, such as a
// form feed, is kept as part of a name or value.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when `prefix` occurs in `text` starting at offset `at`.
bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// Appends the character that an entity reference's name stands for, where `name` is the text
// between '&' and ';'. The five predefined XML names are accepted, along with numeric references
// such as "#65" or "#x41" (both append 'A'). Any other name gives false, and the caller treats the
// value as malformed.
bool AppendReference(std::string_view name, std::string& out) {
  if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "amp") out += '&';
  else if (name == "quot") out += '"';
  else if (name == "apos") out += '\'';
  else if (name.size() >= 2 && name[0] == '#') {
    // Only a lowercase 'x' marks hex, so "#X41" leaves "X41" for a decimal parse, which fails.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
    // Zero, surrogate halves and values past the last Unicode code point are refused, so
    // AppendUtf8 is only given scalar values.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    AppendUtf8(code, out);
  } else {
    return false;
  }
  return true;
}

// Reads the worksheet XML in one forward pass through scanner_. Each row's valued cells are handed
// to gathered_, which builds the columns. When layout_ is non-null it also records byte offsets
// and row numbers: the dimension's ref, the end of <sheetData>, the header row and each case row,
// and the last row and column seen.
class SheetReader final {
 public:
  // `xml` is scanned where it stands and `sharedStrings` is held by reference, so both must
  // outlive the reader.
  SheetReader(std::string_view xml, const std::vector<std::string>& sharedStrings, SheetLayout* layout,
              std::string* detail)
      : scanner_(xml), shared_(sharedStrings), layout_(layout), detail_(detail), gathered_(detail) {}

  StaError Read(Dataset& dataset);

 private:
  // Every structural problem is reported as kCorrupt, with detail prefixed so the message names
  // the worksheet.
  StaError Malformed(const std::string& what) {
    return Fail(StaError::kCorrupt, detail_, "the first worksheet: " + what);
  }
  StaError ReadRow(const Tag& rowTag);
  StaError ReadCell(const Tag& cellTag, std::int32_t& lastColumn);
  StaError ReadInlineText(std::string& text);
  StaError TakeRow(std::size_t end);
  // lastColumn only ever grows, so it ends as the widest column that any cell or merged range
  // reaches.
  void NoteColumn(std::int32_t column) {
    if (layout_ != nullptr) layout_->lastColumn = std::max(layout_->lastColumn, column);
  }

  Scanner scanner_;
  const std::vector<std::string>& shared_;
  SheetLayout* layout_;
  std::string* detail_;
  std::string_view prefix_;
  ColumnGatherer gathered_;
  std::vector<SheetCell> row_;  // the cells with a value of the row being read
  std::size_t used_ = 0;        // of row_
  std::int32_t rowNumber_ = 0;
};

// Outside <sheetData> only <dimension>, <mergeCell> and the sheetData start tag are acted on.
// Inside it, only rows are, and ReadRow consumes each row up to its end tag. A second <sheetData>
// is refused, and so is a document that ends before </sheetData>.
StaError SheetReader::Read(Dataset& dataset) {
  Tag tag;
  bool inSheetData = false;
  bool sheetDataSeen = false;
  while (scanner_.Next(tag)) {
    if (!inSheetData) {
      if (tag.name == "sheetData" && tag.kind != Tag::Kind::End) {
        if (sheetDataSeen) return Malformed("two <sheetData> elements");
        sheetDataSeen = true;
        // The namespace prefix, e.g. "x:" for <x:sheetData>, is recorded so cells added later can
        // be written with the same prefix.
        prefix_ = tag.prefix;
        if (layout_ != nullptr) layout_->prefix = std::string(tag.prefix);
        if (tag.kind == Tag::Kind::Empty) {
          if (layout_ != nullptr) {
            // A self-closing <sheetData/> has no end tag. Both its start and end offsets are kept,
            // since the whole tag has to give way to an open and close pair once rows are put
            // inside it.
            layout_->sheetDataEnd = tag.begin;
            layout_->sheetDataEmptyEnd = tag.end;
          }
        } else {
          inSheetData = true;
        }
      } else if (tag.name == "dimension" && tag.kind != Tag::Kind::End && layout_ != nullptr) {
        if (const auto ref = Attribute(tag.attributes, "ref")) {
          // The attribute value is a view into the XML itself, so the pointer difference is its
          // byte offset. For ref="A1:C9" the recorded span covers exactly "A1:C9".
          layout_->dimensionBegin = std::size_t(ref->data() - scanner_.Xml().data());
          layout_->dimensionEnd = layout_->dimensionBegin + ref->size();
        }
      } else if (tag.name == "mergeCell" && tag.kind != Tag::Kind::End) {
        // A merged range reaching beyond the cells keeps new columns out of it.
        if (const auto ref = Attribute(tag.attributes, "ref")) {
          // Takes the text after the colon. For "A1:D4" this gives "D4". For a single cell "B2",
          // find returns npos, and npos + 1 wraps to 0, so the whole "B2" is used.
          const std::string_view last = ref->substr(std::min(ref->size(), ref->find(':') + 1));
          std::int32_t column = 0;
          std::int32_t row = 0;
          if (ParseCellReference(last, column, row)) NoteColumn(column);
        }
      }
      continue;
    }
    if (tag.name == "sheetData" && tag.kind == Tag::Kind::End) {
      inSheetData = false;
      if (layout_ != nullptr) layout_->sheetDataEnd = tag.begin;
      continue;
    }
    if (tag.name == "row" && tag.kind != Tag::Kind::End) {
      if (const StaError status = ReadRow(tag); status != StaError::kOk) return status;
    }
  }
  // A scanner failure (an unclosed comment, a doctype, a broken tag) ends the loop just as the end
  // of the input does, so it is checked here.
  if (scanner_.Failed()) return Malformed("malformed XML");
  if (inSheetData || !sheetDataSeen) return Malformed("no whole <sheetData> element");
  // The header is the first row holding any value. Without one there is nothing to read, which is
  // reported as not a data file rather than as corruption.
  if (!gathered_.HeaderSeen()) return Fail(StaError::kNotDataFile, detail_, "the first worksheet holds no values");
  gathered_.Finish(dataset, layout_ != nullptr ? &layout_->columns : nullptr);
  return StaError::kOk;
}

// Row numbers come from the r attribute or else follow the previous row. Rows must strictly
// increase: r="3" after r="5" is refused.
StaError SheetReader::ReadRow(const Tag& rowTag) {
  std::int32_t number = rowNumber_ + 1;
  if (const auto r = Attribute(rowTag.attributes, "r")) {
    const auto [end, error] = std::from_chars(r->data(), r->data() + r->size(), number);
    if (error != std::errc() || end != r->data() + r->size()) return Malformed("a row number that is not a number");
  }
  // rowNumber_ starts at 0, so the first row may have any number from 1 to kMaxRows.
  if (number <= rowNumber_ || number > kMaxRows) {
    return Malformed("row " + std::to_string(number) + " out of order or beyond the sheet's last row");
  }
  rowNumber_ = number;
  if (layout_ != nullptr) layout_->lastRow = number;
  used_ = 0;
  // A self-closing <row/> only moves the row number on. It is not passed to TakeRow, so it is
  // neither the header nor a case.
  if (rowTag.kind == Tag::Kind::Empty) return StaError::kOk;
  std::int32_t lastColumn = 0;
  Tag tag;
  while (scanner_.Next(tag)) {
    // TakeRow gets the offset of </row>, where cells appended to this row would go.
    if (tag.name == "row" && tag.kind == Tag::Kind::End) return TakeRow(tag.begin);
    if (tag.name == "c" && tag.kind != Tag::Kind::End) {
      if (const StaError status = ReadCell(tag, lastColumn); status != StaError::kOk) return status;
    }
  }
  return Malformed(scanner_.Failed() ? "malformed XML" : "row " + std::to_string(number) + " does not end");
}

// The column comes from the cell's r attribute, or else is the one after the previous cell. Only
// the letters of the reference are used; its row digits are not checked against the row's number.
StaError SheetReader::ReadCell(const Tag& cellTag, std::int32_t& lastColumn) {
  std::int32_t column = lastColumn + 1;
  if (const auto r = Attribute(cellTag.attributes, "r")) {
    std::int32_t row = 0;
    // A reference with digits only, such as "5", parses with column 0 and is refused here.
    if (!ParseCellReference(*r, column, row) || column == 0) return Malformed("a cell reference that is not one");
  }
  if (column <= lastColumn || column > kMaxColumns) {
    return Malformed("a cell out of order or beyond the last column, in row " + std::to_string(rowNumber_));
  }
  lastColumn = column;
  NoteColumn(column);
  // A self-closing <c/> still counts for order and for the widest column.
  if (cellTag.kind == Tag::Kind::Empty) return StaError::kOk;  // formatted, without a value

  // A cell without a t attribute is a number, as in the spreadsheet format.
  const std::string_view type = Attribute(cellTag.attributes, "t").value_or("n");
  std::string_view raw;
  bool hasValue = false;
  std::string inlineText;
  bool hasInline = false;
  Tag tag;
  while (true) {
    if (!scanner_.Next(tag)) return Malformed(scanner_.Failed() ? "malformed XML" : "a cell that does not end");
    if (tag.name == "c" && tag.kind == Tag::Kind::End) break;
    if (tag.kind != Tag::Kind::Start) continue;
    // Everything between <v> and </v> is taken as raw text, including any CDATA or comments that
    // the scanner stepped over. AppendDecoded sorts these out later.
    if (tag.name == "v") {
      const std::size_t begin = tag.end;
      do {
        if (!scanner_.Next(tag)) return Malformed("a value that does not end");
      } while (!(tag.name == "v" && tag.kind == Tag::Kind::End));
      raw = scanner_.Xml().substr(begin, tag.begin - begin);
      hasValue = true;
    } else if (tag.name == "is") {
      if (const StaError status = ReadInlineText(inlineText); status != StaError::kOk) return status;
      hasInline = true;
    }
  }

  SheetCell cell;
  cell.column = column;
  // An inline string's text lives in <is>, and any <v> alongside it is ignored. Other types use
  // only <v>.
  if (type == "inlineStr") {
    if (!hasInline) return StaError::kOk;
    cell.text = true;
    cell.value = std::move(inlineText);
  } else if (!hasValue) {
    return StaError::kOk;  // a formula no program has calculated, or an empty cell
  } else if (type == "s") {
    std::string decoded;
    if (!AppendDecoded(raw, decoded)) return Malformed("a malformed character reference");
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(decoded.data(), decoded.data() + decoded.size(), index);
    if (error != std::errc() || end != decoded.data() + decoded.size() || index >= shared_.size())
      return Malformed("a shared string that the workbook does not have");
    cell.text = true;
    cell.value = shared_[index];
  } else if (type == "str" || type == "d") {
    cell.text = true;
    if (!AppendDecoded(raw, cell.value)) return Malformed("a malformed character reference");
  } else if (type == "e") {
    return StaError::kOk;  // an error value (#DIV/0!, #N/A): missing
  } else if (type == "b") {
    std::string decoded;
    if (!AppendDecoded(raw, decoded)) return Malformed("a malformed character reference");
    if (decoded == "1" || decoded == "true") cell.number = 1;
    else if (decoded == "0" || decoded == "false") cell.number = 0;
    else return Malformed("a boolean that is neither");
  } else if (type == "n") {
    // Almost every number is written as plain digits: read where it stands, without a copy.
    std::string decoded;
    // Only a value containing '&' or '<' is decoded into a copy. A bare "3.25" is parsed straight
    // out of the XML.
    const bool plain = raw.find_first_of("&<") == std::string_view::npos;
    if (!plain && !AppendDecoded(raw, decoded)) return Malformed("a malformed character reference");
    std::string_view text = plain ? raw : std::string_view(decoded);
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return StaError::kOk;
    // from_chars does not accept a leading '+', so "+1.5" is read as "1.5".
    if (text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cell.number);
    if (end != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range) ||
        (error == std::errc() && std::isnan(cell.number))) {
      return Malformed("a number cell holding \"" + std::string(text.substr(0, 40)) + "\"");
    }
    // The sign of the exponent decides between zero and infinity. "1e-400" gives 0.0, "-1e-400"
    // gives -0.0, and "-1e400" gives -HUGE_VAL.
    if (error == std::errc::result_out_of_range) {
      // Beyond a double's range: what strtod gives, ±0 or ±infinity.
      const bool negative = text.front() == '-';
      const bool tiny = text.find_first_of("eE") != std::string_view::npos &&
                        text[text.find_first_of("eE") + 1] == '-';
      cell.number = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
  } else {
    return Malformed("a cell of unknown type \"" + std::string(type.substr(0, 20)) + "\"");
  }
  // The cell is still counted for order, but is not stored, so its column reads missing for this
  // case.
  if (cell.text && cell.value.empty()) return StaError::kOk;  // an empty text is an empty cell
  if (cell.text && cell.value.size() > kMaxCellText * 4) return Malformed("a text longer than a cell holds");
  // row_ is reused from row to row. It grows only when a row has more valued cells than any
  // earlier one, and slots past used_ are overwritten rather than cleared.
  if (used_ == row_.size()) row_.emplace_back();
  row_[used_++] = std::move(cell);
  return StaError::kOk;
}

// The text of an <is> element: its <t>, or the <t> of each of its runs; phonetic runs (<rPh>)
// are not part of it.
StaError SheetReader::ReadInlineText(std::string& text) {
  Tag tag;
  // Depth of open <rPh> elements. Text inside them, at any depth, is dropped, while runs outside
  // are appended one after another.
  int phonetic = 0;
  while (scanner_.Next(tag)) {
    if (tag.name == "is" && tag.kind == Tag::Kind::End) return StaError::kOk;
    // A self-closing <rPh/> holds no text and leaves the depth unchanged.
    if (tag.name == "rPh" && tag.kind != Tag::Kind::Empty) phonetic += tag.kind == Tag::Kind::Start ? 1 : -1;
    if (tag.name == "t" && tag.kind == Tag::Kind::Start) {
      const std::size_t begin = tag.end;
      do {
        if (!scanner_.Next(tag)) return Malformed("a text that does not end");
      } while (!(tag.name == "t" && tag.kind == Tag::Kind::End));
      if (phonetic == 0 && !AppendDecoded(scanner_.Xml().substr(begin, tag.begin - begin), text))
        return Malformed("a malformed character reference");
    }
  }
  return Malformed("an inline text that does not end");
}

// A row with a value is the header (the first one) or a case; a row without one holds nothing.
StaError SheetReader::TakeRow(std::size_t end) {
  // When there is no layout, the gatherer's verdict is all that matters. Otherwise header and case
  // rows are recorded as a pair of row number and offset of </row>.
  ColumnGatherer::Row taken = ColumnGatherer::Row::kEmpty;
  if (const StaError status = gathered_.Take(row_, used_, taken); status != StaError::kOk) return status;
  if (layout_ == nullptr) return StaError::kOk;
  if (taken == ColumnGatherer::Row::kHeader) layout_->header = {rowNumber_, end};
  if (taken == ColumnGatherer::Row::kCase) layout_->cases.push_back({rowNumber_, end});
  return StaError::kOk;
}

}  // namespace

// Returns the next tag at or after at_, skipping character data and stepping over comments, CDATA
// sections and processing instructions. It returns false at the end of the input, and also on
// broken markup, which it marks with failed_. A doctype is refused outright rather than skipped.
bool Scanner::Next(Tag& tag) {
  const std::string_view xml = xml_;
  while (at_ < xml.size()) {
    const std::size_t lt = xml.find('<', at_);
    if (lt == std::string_view::npos) {
      at_ = xml.size();
      return false;
    }
    const auto skipPast = [&](std::string_view close, std::size_t from) {
      const std::size_t found = xml.find(close, from);
      if (found == std::string_view::npos) {
        failed_ = true;
        at_ = xml.size();
        return false;
      }
      at_ = found + close.size();
      return true;
    };
    // Most tags are elements: the markup that begins "<!" or "<?" is looked at only then.
    const char kind = lt + 1 < xml.size() ? xml[lt + 1] : '\0';
    // Looking at the second character first leaves the three StartsWith tests to the rare "<!" and
    // "<?" markup.
    if (kind != '!' && kind != '?') {
      // an element's tag: below
    } else if (StartsWith(xml, lt, "<!--")) {
      if (!skipPast("-->", lt + 4)) return false;
      continue;
    } else if (StartsWith(xml, lt, "<![CDATA[")) {
      if (!skipPast("]]>", lt + 9)) return false;
      continue;
    } else if (kind == '?') {
      if (!skipPast("?>", lt + 2)) return false;
      continue;
    } else {
      failed_ = true;  // a document type declaration
      at_ = xml.size();
      return false;
    }
    // After '<' and an optional '/', the name runs to whitespace, '>' or '/'. A prefix is split at
    // the first colon and keeps that colon: "x:row" gives prefix "x:" and name "row".
    std::size_t p = lt + 1;
    tag.kind = Tag::Kind::Start;
    if (p < xml.size() && xml[p] == '/') {
      tag.kind = Tag::Kind::End;
      ++p;
    }
    const std::size_t nameBegin = p;
    while (p < xml.size() && !IsSpace(xml[p]) && xml[p] != '>' && xml[p] != '/') ++p;
    const std::string_view qualified = xml.substr(nameBegin, p - nameBegin);
    if (qualified.empty()) {
      failed_ = true;
      return false;
    }
    const std::size_t colon = qualified.find(':');
    tag.prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon + 1);
    tag.name = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    const std::size_t attributesBegin = p;
    char quote = 0;
    // Searches for the '>' that closes the tag, stepping over quoted attribute values so a '>'
    // inside quotes does not end it. An unquoted '<' first means the tag is broken.
    for (; p < xml.size(); ++p) {
      const char c = xml[p];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>' || c == '<') {
        break;
      }
    }
    if (p >= xml.size() || xml[p] != '>') {
      failed_ = true;
      at_ = xml.size();
      return false;
    }
    std::size_t attributesEnd = p;
    // A '/' just before '>' makes the tag self-closing. "</a/>" is refused.
    if (p > attributesBegin && xml[p - 1] == '/') {
      if (tag.kind == Tag::Kind::End) {
        failed_ = true;
        return false;
      }
      tag.kind = Tag::Kind::Empty;
      --attributesEnd;
    }
    tag.attributes = xml.substr(attributesBegin, attributesEnd - attributesBegin);
    tag.begin = lt;
    // begin is the offset of '<' and end the offset just past '>', so xml.substr(begin, end -
    // begin) is the whole tag.
    tag.end = p + 1;
    at_ = p + 1;
    return true;
  }
  return false;
}

// Scans name="value" pairs and returns the raw value, still undecoded, of the first whose name
// matches exactly, prefix included. For ` r="B3" s="1"` with name "s` this gives "1". The first
// pair that does not parse ends the search with nullopt.
std::optional<std::string_view> Attribute(std::string_view attributes, std::string_view name) {
  std::size_t p = 0;
  while (p < attributes.size()) {
    while (p < attributes.size() && IsSpace(attributes[p])) ++p;
    const std::size_t nameBegin = p;
    while (p < attributes.size() && attributes[p] != '=' && !IsSpace(attributes[p])) ++p;
    const std::string_view found = attributes.substr(nameBegin, p - nameBegin);
    while (p < attributes.size() && IsSpace(attributes[p])) ++p;
    if (p >= attributes.size() || attributes[p] != '=') return std::nullopt;
    ++p;
    while (p < attributes.size() && IsSpace(attributes[p])) ++p;
    if (p >= attributes.size() || (attributes[p] != '"' && attributes[p] != '\'')) return std::nullopt;
    const char quote = attributes[p++];
    const std::size_t close = attributes.find(quote, p);
    if (close == std::string_view::npos) return std::nullopt;
    if (found == name) return attributes.substr(p, close - p);
    p = close + 1;
  }
  return std::nullopt;
}

// Appends `raw` with its markup resolved: references decoded, CDATA kept verbatim, and any other
// markup dropped. It returns false, having possibly appended part of the text, on a bad reference
// or unclosed markup.
bool AppendDecoded(std::string_view raw, std::string& out) {
  std::size_t p = 0;
  while (p < raw.size()) {
    const std::size_t special = raw.find_first_of("&<", p);
    if (special == std::string_view::npos) {
      out.append(raw.substr(p));
      break;
    }
    out.append(raw.substr(p, special - p));
    if (raw[special] == '&') {
      const std::size_t semicolon = raw.find(';', special);
      // A reference longer than 12 characters from '&' to ';' is refused without being looked up.
      if (semicolon == std::string_view::npos || semicolon - special > 12) return false;
      if (!AppendReference(raw.substr(special + 1, semicolon - special - 1), out)) return false;
      p = semicolon + 1;
    } else if (StartsWith(raw, special, "<![CDATA[")) {
      const std::size_t close = raw.find("]]>", special + 9);
      if (close == std::string_view::npos) return false;
      out.append(raw.substr(special + 9, close - special - 9));
      p = close + 3;
    } else {
      // A comment or another element inside a value: only its text counts.
      const std::size_t close = raw.find('>', special);
      if (close == std::string_view::npos) return false;
      p = close + 1;
    }
  }
  return true;
}

// Parses an A1-style reference with optional '$' marks, such as "$AB$12": A gives 1, and then 1 *
// 26 + 2 = 28 for B, so column 28 and row 12. Letters only ("C") or digits only ("12") are
// accepted, with the other part left 0. Lowercase letters are not read as a column.
bool ParseCellReference(std::string_view reference, std::int32_t& column, std::int32_t& row) {
  std::size_t p = 0;
  if (p < reference.size() && reference[p] == '$') ++p;
  column = 0;
  for (; p < reference.size() && reference[p] >= 'A' && reference[p] <= 'Z'; ++p) {
    column = column * 26 + (reference[p] - 'A' + 1);
    // Checked on each letter, so a long run of letters stops before the product can overflow.
    if (column > kMaxColumns) return false;
  }
  if (p < reference.size() && reference[p] == '$') ++p;
  row = 0;
  if (p < reference.size()) {
    const auto [end, error] = std::from_chars(reference.data() + p, reference.data() + reference.size(), row);
    if (error != std::errc() || end != reference.data() + reference.size() || row < 1 || row > kMaxRows)
      return false;
  }
  return column > 0 || row > 0;
}

// The inverse of the letter parsing in ParseCellReference. For 28: (28 - 1) % 26 = 1 gives 'B',
// then (28 - 1) / 26 = 1 gives 'A', so "AB". For 26 it gives "Z" alone, since there is no zero
// digit.
std::string ColumnLetters(std::int32_t column) {
  std::string letters;
  while (column > 0) {
    const int digit = (column - 1) % 26;
    letters.insert(letters.begin(), char('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

namespace {

// A missing number (NaN) becomes an empty text, which is how text columns mark missing values. Any
// other value gets the shortest text that reads back as the same double.
std::string NumberText(double value) {
  if (std::isnan(value)) return {};
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace

// Turns a numeric column into a text one, case by case. Swapping with an empty vector frees the
// numbers' memory, which clear would keep.
void ColumnGatherer::MakeText(Builder& column) {
  column.text = true;
  column.texts.reserve(column.numbers.size());
  for (const double value : column.numbers) column.texts.push_back(NumberText(value));
  Numbers().swap(column.numbers);
}

// The first row with values names the columns by sheet column number. Each later one becomes a
// case, and every column gets exactly one entry per case. Cells must arrive in ascending column
// order with `used` of them valid, and their texts are moved out.
StaError ColumnGatherer::Take(std::vector<SheetCell>& cells, std::size_t used, Row& row) {
  row = Row::kEmpty;
  if (used == 0) return StaError::kOk;
  try {
    if (!headerSeen_) {
      headerSeen_ = true;
      for (std::size_t i = 0; i < used; ++i) {
        Builder& column = columns_[cells[i].column];
        column.name = cells[i].text ? std::move(cells[i].value) : NumberText(cells[i].number);
      }
      row = Row::kHeader;
      return StaError::kOk;
    }
    if (cases_ >= kStaMaxCases) return Fail(StaError::kUnsupportedContent, detail_, "too many rows");
    std::size_t i = 0;
    // A value in a column the header did not name starts the column, missing in earlier cases.
    for (std::size_t k = 0; k < used; ++k) {
      // A new column is padded with cases_ missing numbers, so it lines up with the cases already
      // taken.
      if (columns_.count(cells[k].column) == 0) {
        Builder& added = columns_[cells[k].column];
        added.numbers.assign(std::size_t(cases_), kStaMissing);
      }
    }
    // The cell index advances only on a match, so this pairs cells with columns as long as
    // columns_ is visited in ascending column number. A column this row has no cell for gets a
    // missing entry. A text cell in a numeric column first turns the whole column into text.
    for (auto& [number, column] : columns_) {
      const bool here = i < used && cells[i].column == number;
      if (here && cells[i].text && !column.text) MakeText(column);
      if (column.text) {
        column.texts.push_back(here ? (cells[i].text ? std::move(cells[i].value) : NumberText(cells[i].number))
                                    : std::string());
      } else {
        column.numbers.push_back(here ? cells[i].number : kStaMissing);
      }
      if (here) ++i;
    }
    ++cases_;
    row = Row::kCase;
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail_, "the workbook does not fit into memory");
  }
}

// Moves the gathered columns into `dataset` in gathering order. `sheetColumns`, when given, gets
// each one's sheet column number at the same index.
void ColumnGatherer::Finish(Dataset& dataset, std::vector<std::int32_t>* sheetColumns) {
  Dataset result;
  result.caseCount = std::int32_t(cases_);
  result.columns.reserve(columns_.size());
  for (auto& [number, built] : columns_) {
    Column column;
    column.name = std::move(built.name);
    if (built.text) {
      column.kind = ColumnKind::Text;
      column.texts = std::move(built.texts);
    } else {
      column.numbers = std::move(built.numbers);
    }
    if (sheetColumns != nullptr) sheetColumns->push_back(number);
    result.columns.push_back(std::move(column));
  }
  columns_.clear();
  dataset = std::move(result);
}

// A case has a value when any column holds one at `index`: a non-empty text or a number that is
// not NaN.
bool HasValue(const Dataset& dataset, std::size_t index) {
  return std::any_of(dataset.columns.begin(), dataset.columns.end(), [&](const Column& column) {
    return column.kind == ColumnKind::Text ? !column.texts[index].empty() : !std::isnan(column.numbers[index]);
  });
}

// Checks that the data can be written. Columns before firstColumn are checked only from firstCase
// on, while later columns are checked whole, names included. NaN numbers pass, as missing;
// infinities and texts with control characters or too many bytes do not.
StaError CheckWritable(const Dataset& dataset, std::size_t firstColumn, std::size_t firstCase,
                       std::int32_t lastColumn, std::int64_t lastRow, std::string* detail) {
  if (lastColumn > kMaxColumns) return Fail(StaError::kUnsupportedContent, detail, "more columns than a worksheet has");
  if (lastRow > kMaxRows) return Fail(StaError::kUnsupportedContent, detail, "more rows than a worksheet has");
  const auto holds = [](std::string_view text) { return XmlCanHold(text) && text.size() <= kMaxCellText * 4; };
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& column = dataset.columns[c];
    const std::size_t from = c >= firstColumn ? 0 : firstCase;
    if (c >= firstColumn && !holds(column.name)) return Fail(StaError::kBadName, detail, column.name);
    if (column.kind == ColumnKind::Text) {
      for (std::size_t i = from; i < column.texts.size(); ++i)
        if (!holds(column.texts[i])) return Fail(StaError::kUnsupportedContent, detail, "a text of column " + column.name);
    } else {
      for (std::size_t i = from; i < column.numbers.size(); ++i)
        if (std::isinf(column.numbers[i]))
          return Fail(StaError::kUnsupportedContent, detail, "an infinite value in column " + column.name);
    }
  }
  return StaError::kOk;
}

namespace {

// Both columns must have at least `cases` entries. Numbers are compared bit for bit, so 0.0 and
// -0.0 differ, while any two NaNs count as equal.
bool SameColumn(const Column& a, const Column& b, std::size_t cases) {
  if (a.name != b.name || a.kind != b.kind) return false;
  if (a.kind == ColumnKind::Text) return std::equal(a.texts.begin(), a.texts.begin() + std::ptrdiff_t(cases), b.texts.begin());
  for (std::size_t i = 0; i < cases; ++i) {
    const double x = a.numbers[i];
    const double y = b.numbers[i];
    if (!(std::isnan(x) && std::isnan(y)) && std::memcmp(&x, &y, sizeof x) != 0) return false;
  }
  return true;
}

}  // namespace


// Refuses the control characters below 0x20 except tab, line feed and carriage return. Bytes from
// 0x80 up pass, through the unsigned cast.
bool XmlCanHold(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
}

// Uses the dataset's sheet name only when it is non-empty, short enough, free of refused
// characters and not bounded by apostrophes. Otherwise the fixed default name is used.
std::string NewSheetName(const Dataset& dataset) {
  const std::string& name = dataset.sheetName;
  const bool fits = !name.empty() && name.size() <= 31 * 4 && XmlCanHold(name) && name.front() != '\'' &&
                    name.back() != '\'' && name.find_first_of("[]:*?/\\\r\n\t") == std::string::npos;
  return fits ? name : "Munka1";
}

// The dataset may only have grown since `before`. Every old column must keep its position, name,
// kind and values over the old cases; new columns and cases may follow.
StaError CheckOnlyAdded(const Dataset& dataset, const Dataset& before, std::string* detail) {
  const std::size_t kept = before.columns.size();
  const std::size_t keptCases = std::size_t(before.caseCount);
  if (dataset.columns.size() < kept || std::size_t(dataset.caseCount) < keptCases) {
    return Fail(StaError::kUnsupportedContent, detail,
                "a workbook's cells can only be added to: a column or a case of it was removed");
  }
  for (std::size_t c = 0; c < kept; ++c) {
    if (!SameColumn(dataset.columns[c], before.columns[c], keptCases)) {
      return Fail(StaError::kUnsupportedContent, detail,
                  "a workbook's cells can only be added to: column " + before.columns[c].name + " was changed");
    }
  }
  return StaError::kOk;
}

StaError ReadSheet(std::string_view xml, const std::vector<std::string>& sharedStrings, Dataset& dataset,
                   SheetLayout* layout, std::string* detail) {
  try {
    // The layout is reset first, so a failed read never leaves offsets from an earlier sheet.
    // Running out of memory anywhere in the read is reported as kOutOfMemory.
    if (layout != nullptr) *layout = SheetLayout();
    return SheetReader(xml, sharedStrings, layout, detail).Read(dataset);
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the workbook does not fit into memory");
  }
}

}  // namespace meresszim::statfile::xlsx
