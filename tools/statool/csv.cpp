/*
 * Turns CSV text into a CsvTable of column names and numeric cells, and writes numbers and fields
 * back as CSV text. ReadCsv removes a leading byte order mark and picks the dialect from the
 * header row. RecordReader then splits the records, quoted fields included, while CheckName and
 * ParseCell check each field. Any problem throws a StatoolError naming the line and, where known,
 * the column. The cells are kept row after row in one vector, and an empty cell becomes
 * kStaMissing.
 */
#include "statool/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "statfile/names.h"
#include "statfile/statfile.h"
#include "statfile/statfile.h"

namespace meresszim::statool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class CsvDialect {
  kComma,      // 1.5,2.25
  kSemicolon,  // 1,5;2,25 (a decimal point is accepted too)
};

std::string Place(std::size_t line, std::size_t column = 0) {
  std::string place = "line " + std::to_string(line);
  if (column > 0) place += ", column " + std::to_string(column);
  return place + ": ";
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The header row decides: a semicolon outside quotes means the semicolon dialect, otherwise a
// comma means the comma dialect. A single column has neither; the semicolon dialect reads it,
// since it takes both decimal marks.
CsvDialect DetectDialect(std::string_view text) {
  bool quoted = false;
  bool comma = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      // Only the first line is looked at; a line break inside quotes does not end it. In "a,b;c"
      // the semicolon wins.
      if (c == '\n') break;
      if (c == ';') return CsvDialect::kSemicolon;
      comma = comma || c == ',';
    }
  }
  return comma ? CsvDialect::kComma : CsvDialect::kSemicolon;
}

// Splits the text into records of fields over a view it does not own. line_ counts every line
// break, including those inside quoted fields, while recordLine_ keeps the line a record started
// on for messages.
class RecordReader final {
 public:
  RecordReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // The fields of the next line that is not empty (a line holding only "" is not empty);
  // false at the end of the text.
  bool Next(std::vector<std::string>& fields) {
    while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) EndLine();
    if (pos_ >= text_.size()) return false;
    recordLine_ = line_;
    fields.clear();
    // A record always has at least one field, and a trailing separator adds a final empty field.
    fields.push_back(ReadField(1));
    while (pos_ < text_.size() && text_[pos_] == separator_) {
      ++pos_;
      fields.push_back(ReadField(fields.size() + 1));
    }
    EndLine();
    return true;
  }

  std::size_t Line() const { return recordLine_; }

 private:
  // Steps over the line break ("\r\n", "\n" or "\r") that ends a record.
  void EndLine() {
    // The line count goes up even at the end of the text, where no break follows.
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    ++line_;
  }

  std::string ReadField(std::size_t column) {
    // An unquoted field runs to the next separator or line break; a quote inside it is kept as
    // text.
    if (pos_ >= text_.size() || text_[pos_] != '"') {
      const std::size_t end = std::min(text_.find_first_of(Stops(), pos_), text_.size());
      std::string field(text_.substr(pos_, end - pos_));
      pos_ = end;
      return field;
    }
    std::string field;
    for (++pos_;; ++pos_) {
      if (pos_ >= text_.size())
        throw StatoolError(Place(recordLine_, column) + "a quoted field is not closed");
      const char c = text_[pos_];
      if (c == '"') {
        // A doubled quote inside quotes stands for one quote: the first is skipped and the second
        // kept. Line breaks inside quotes are kept and counted.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          ++pos_;
        } else {
          break;
        }
      } else if (c == '\n') {
        ++line_;
      }
      field += c;
    }
    // Blanks after the closing quote are skipped. Only a separator, a line break or the end of the
    // text may follow, so "a" ;b reads but "a"x throws.
    pos_ = std::min(text_.find_first_not_of(" \t", pos_ + 1), text_.size());
    if (pos_ < text_.size() && Stops().find(text_[pos_]) == std::string_view::npos) {
      throw StatoolError(Place(recordLine_, column) + "text after the closing quote");
    }
    return field;
  }

  std::string_view Stops() const { return separator_ == ';' ? ";\r\n" : ",\r\n"; }

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
};

// Names are stored trimmed. The byte limit is checked before the UTF-8 check.
std::string CheckName(std::string_view field, std::size_t line, std::size_t column) {
  const std::string_view name = Trim(field);
  if (name.empty()) throw StatoolError(Place(line, column) + "the column has no name");
  if (name.size() > std::size_t(kStaMaxNameBytes)) {
    throw StatoolError(Place(line, column) + "the name is longer than " + std::to_string(kStaMaxNameBytes) +
                       " bytes");
  }
  if (!statfile::IsValidName(name)) {
    throw StatoolError(Place(line, column) + "the name is not UTF-8 text (save the file as UTF-8)");
  }
  return std::string(name);
}

double ParseCell(std::string_view field, CsvDialect dialect, std::size_t line, std::size_t column) {
  const std::string_view trimmed = Trim(field);
  if (trimmed.empty()) return kStaMissing;
  std::string text(trimmed);
  // In the semicolon dialect decimal commas become points, so "1,5" reads as 1.5; a point is
  // already accepted there.
  if (dialect == CsvDialect::kSemicolon) std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc::result_out_of_range) {
    throw StatoolError(Place(line, column) + "\"" + std::string(trimmed) +
                       "\" is out of the range of numbers");
  }
  // from_chars must use up the whole trimmed text, so "1.5x" is rejected rather than read as 1.5.
  if (error != std::errc() || stop != end) {
    throw StatoolError(Place(line, column) + "\"" + std::string(trimmed) + "\" is not a number");
  }
  return value;
}

}  // namespace

CsvTable ReadCsv(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const CsvDialect dialect = DetectDialect(text);
  RecordReader reader(text, dialect == CsvDialect::kComma ? ',' : ';');
  CsvTable table;
  std::vector<std::string> fields;
  // Text that is empty, or holds only line breaks, has no header.
  if (!reader.Next(fields)) throw StatoolError("the file is empty; its first line must name the columns");
  if (fields.size() > std::size_t(kStaMaxVars)) {
    throw StatoolError(Place(reader.Line()) + "more than " + std::to_string(kStaMaxVars) + " columns");
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    table.names.push_back(CheckName(fields[i], reader.Line(), i + 1));

  while (reader.Next(fields)) {
    if (fields.size() != table.names.size()) {
      throw StatoolError(Place(reader.Line()) + "the header has " + std::to_string(table.names.size()) +
                         " columns, this line has " + std::to_string(fields.size()));
    }
    // Checked before the row is added, so exactly kStaMaxCases data lines are accepted and the
    // next one throws.
    if (table.RowCount() == std::size_t(kStaMaxCases)) {
      throw StatoolError(Place(reader.Line()) + "more than " + std::to_string(kStaMaxCases) + " data lines");
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      table.cells.push_back(ParseCell(fields[i], dialect, reader.Line(), i + 1));
    }
  }
  return table;
}

std::string FormatNumber(double value) {
  // NaN is written as an empty field; any other value gets to_chars' shortest text that reads back
  // to the same double.
  if (std::isnan(value)) return {};
  char text[32];
  const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value);
  return std::string(text, end);
}

std::string QuoteField(std::string_view text) {
  // A field is quoted if it holds a separator of either dialect, a quote or a line break, or has
  // edge blanks that reading would trim. " a" becomes "\" a\"", and each quote inside is doubled.
  const bool plain =
      text.find_first_of(",;\"\r\n") == std::string_view::npos && Trim(text).size() == text.size();
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace meresszim::statool
