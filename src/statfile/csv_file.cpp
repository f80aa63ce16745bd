// CSV reading and writing over one buffer: from_chars/to_chars per cell, no streams, no locale.
#include "statfile/csv_file.h"

#include "statfile/system_calls.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "statfile/formats.h"

namespace meresszim::statfile {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kDialectProbeRecords = 100;

enum class FieldEnd { Separator, Line, File };

struct Field {
  std::string_view text;  // unescaped
  bool quoted = false;
};

// The longest field read: far beyond any name or cell of a design, and small enough that a
// damaged or hostile file is refused before it takes memory and time.
constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;

// Splits records of one dialect. Each call to Next reads one field.
class Splitter final {
 public:
  Splitter(std::string_view bytes, char separator)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), sep_(separator) {
    for (const char stop : {separator, '\n', '\r'}) ends_[static_cast<unsigned char>(stop)] = true;
  }

  bool AtEnd() const { return p_ == end_; }
  long long Line() const { return line_; }
  bool SawCrlf() const { return sawCrlf_; }
  const std::string& Error() const { return error_; }
  StaError ErrorStatus() const { return errorStatus_; }

  // Reads one field; false on malformed quoting (Error() says why).
  bool Next(Field& field, FieldEnd& ending) {
    if (p_ != end_ && *p_ == '"') {
      const long long startLine = line_;
      scratch_.clear();
      ++p_;
      for (;;) {
        // Looked for no further than a field may reach.
        const std::size_t reach = std::min(std::size_t(end_ - p_), kMaxFieldBytes - scratch_.size() + 1);
        const char* quote = static_cast<const char*>(std::memchr(p_, '"', reach));
        if (quote == nullptr && reach < std::size_t(end_ - p_)) return TooLong(startLine);
        if (quote == nullptr) {
          error_ = "line " + std::to_string(startLine) + ": a quoted field is not closed";
          return false;
        }
        if (scratch_.size() + std::size_t(quote - p_) > kMaxFieldBytes) return TooLong(startLine);
        line_ += std::count(p_, quote, '\n');
        scratch_.append(p_, quote);
        p_ = quote + 1;
        if (p_ != end_ && *p_ == '"') {
          scratch_ += '"';
          ++p_;
          continue;
        }
        break;
      }
      field.text = scratch_;
      field.quoted = true;
      if (!EndField(ending)) {
        error_ = "line " + std::to_string(line_) + ": text after the closing quote of a field";
        return false;
      }
      return true;
    }
    const char* start = p_;
    const char* limit = std::size_t(end_ - p_) > kMaxFieldBytes ? p_ + kMaxFieldBytes + 1 : end_;
    while (p_ != limit && !ends_[static_cast<unsigned char>(*p_)]) ++p_;
    if (std::size_t(p_ - start) > kMaxFieldBytes) return TooLong(line_);
    field.text = std::string_view(start, std::size_t(p_ - start));
    field.quoted = false;
    EndField(ending);
    return true;
  }

 private:
  bool TooLong(long long line) {
    error_ = "line " + std::to_string(line) + ": a field longer than " + std::to_string(kMaxFieldBytes) + " bytes";
    errorStatus_ = StaError::kUnsupportedContent;
    return false;
  }

  bool EndField(FieldEnd& ending) {
    if (p_ == end_) {
      ending = FieldEnd::File;
      return true;
    }
    if (*p_ == sep_) {
      ++p_;
      ending = FieldEnd::Separator;
      return true;
    }
    if (*p_ == '\r') {
      ++p_;
      if (p_ != end_ && *p_ == '\n') {
        ++p_;
        sawCrlf_ = sawCrlf_ || !sawLineEnd_;
      }
      sawLineEnd_ = true;
      ++line_;
      ending = p_ == end_ ? FieldEnd::File : FieldEnd::Line;
      return true;
    }
    if (*p_ == '\n') {
      ++p_;
      sawLineEnd_ = true;
      ++line_;
      ending = p_ == end_ ? FieldEnd::File : FieldEnd::Line;
      return true;
    }
    return false;
  }

  const char* p_;
  const char* end_;
  char sep_;
  std::array<bool, 256> ends_{};  // the bytes that end an unquoted field
  long long line_ = 1;
  bool sawLineEnd_ = false;
  bool sawCrlf_ = false;  // the first line end is CRLF
  std::string scratch_;
  std::string error_;
  StaError errorStatus_ = StaError::kCorrupt;
};

bool IsMissingToken(std::string_view cell) { return cell.empty() || cell == "NA" || cell == "NaN" || cell == "nan"; }

// strtod in the C locale, for the rare values from_chars reports as out of range.
double ParseOutOfRange(const char* text) {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return ::strtod_l(text, nullptr, c);
}

// Whether `cell` reads as a number (or a missing value) in a dialect with this decimal separator.
bool ParseCsvNumber(std::string_view cell, char decimalPoint, double& value) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
  if (IsMissingToken(cell)) {
    value = kStaMissing;
    return true;
  }
  char buffer[128];
  if (cell.size() >= sizeof buffer) return false;
  std::size_t length = 0;
  std::size_t start = 0;
  if (cell[0] == '+' && cell.size() > 1 && cell[1] != '-' && cell[1] != '+') start = 1;
  for (std::size_t i = start; i < cell.size(); ++i) {
    char c = cell[i];
    if (c == decimalPoint) {
      c = '.';
    } else if (c == '.' || c == ',') {
      return false;  // the other dialect's separator, or digit grouping
    }
    buffer[length++] = c;
  }
  buffer[length] = '\0';
  // "nan(...)" and friends are not numbers a spreadsheet writes.
  if (length > 0 && (buffer[length - 1] == ')')) return false;
  const auto [end, error] = std::from_chars(buffer, buffer + length, value, std::chars_format::general);
  if (end != buffer + length) return false;
  if (error == std::errc::result_out_of_range) {
    value = ParseOutOfRange(buffer);
    return true;
  }
  return error == std::errc();
}

// Whether a field is a number (or a missing value) in the dialect. Quoting does not make a
// number text: a spreadsheet may quote every number with a decimal comma, and R, LibreOffice and
// gretl read those as numbers. A quoted field is missing only when it is empty; a quoted "NA" is
// a text.
bool IsNumberField(const Field& field, char decimalPoint, double& value) {
  if (!ParseCsvNumber(field.text, decimalPoint, value)) return false;
  return !field.quoted || field.text.empty() || !std::isnan(value);
}

// Line ends plus one; memchr skips the text between them much faster than a loop over bytes.
std::size_t CountLines(std::string_view bytes) {
  std::size_t lines = 1;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr) {
    ++lines;
    ++p;
  }
  return lines;
}

struct DialectProbe {
  std::size_t headerFields = 0;
  bool wellQuoted = true;  // every field read was quoted right in this dialect
  bool consistent = false;
  bool crlf = false;
  std::size_t numbers = 0;
};

DialectProbe Probe(std::string_view bytes, char separator, char decimalPoint) {
  DialectProbe probe;
  Splitter splitter(bytes, separator);
  std::size_t fields = 0;
  std::size_t records = 0;
  bool blank = true;
  probe.consistent = true;
  // A record that ends in a separator at the end of the file still has its last, empty field.
  while ((!splitter.AtEnd() || fields > 0) && records < kDialectProbeRecords) {
    Field field;
    FieldEnd ending{};
    if (!splitter.Next(field, ending)) {
      probe.wellQuoted = false;
      probe.consistent = false;
      break;
    }
    // A record wider than any file holds tells enough: the parse refuses it.
    if (++fields > std::size_t(kStaMaxVars)) {
      if (records == 0) probe.headerFields = fields;
      break;
    }
    blank = blank && fields == 1 && field.text.empty() && !field.quoted;
    double value = 0;
    if (records > 0 && !field.text.empty() && IsNumberField(field, decimalPoint, value)) {
      ++probe.numbers;
    }
    if (ending == FieldEnd::Separator) continue;
    if (records == 0) {
      probe.headerFields = fields;
    } else if (fields != probe.headerFields && !(blank && probe.headerFields > 1)) {
      probe.consistent = false;
    }
    ++records;
    fields = 0;
    blank = true;
  }
  probe.crlf = splitter.SawCrlf();
  return probe;
}

CsvDialect DetectDialect(std::string_view bytes, const CsvDialect& fallback) {
  const DialectProbe comma = Probe(bytes, ',', '.');
  const DialectProbe semicolon = Probe(bytes, ';', ',');
  // Tab-separated text (what a spreadsheet copies, and R's write.table with sep = "\t") is taken
  // when tabs split the header into more fields than either other separator does in a file it
  // can read: a quoted tab-separated cell holding ";" may split the header under ";" too.
  const auto rivalFields = [](const DialectProbe& probe) { return probe.wellQuoted ? probe.headerFields : 0; };
  if (const DialectProbe tabPoint = Probe(bytes, '\t', '.');
      tabPoint.headerFields > 1 && tabPoint.consistent &&
      tabPoint.headerFields > std::max(rivalFields(comma), rivalFields(semicolon))) {
    const DialectProbe tabComma = Probe(bytes, '\t', ',');
    CsvDialect dialect;
    dialect.separator = '\t';
    dialect.decimalPoint = tabComma.numbers != tabPoint.numbers
                               ? (tabComma.numbers > tabPoint.numbers ? ',' : '.')
                               : (fallback.decimalPoint == ',' ? ',' : '.');
    dialect.crlf = tabPoint.crlf;
    return dialect;
  }
  // The header tells when only one separator splits it; a ragged row is then reported, not
  // taken for a one-column file of the other dialect.
  bool useSemicolon = fallback.separator == ';';
  if ((comma.headerFields > 1) != (semicolon.headerFields > 1)) {
    useSemicolon = semicolon.headerFields > 1;
  } else if (comma.consistent != semicolon.consistent) {
    useSemicolon = semicolon.consistent;  // in one column, "1,5" splits only under ","
  } else if (comma.headerFields > 1 && comma.numbers != semicolon.numbers) {
    useSemicolon = semicolon.numbers > comma.numbers;
  } else if (comma.headerFields != semicolon.headerFields) {
    useSemicolon = semicolon.headerFields > comma.headerFields;
  }
  CsvDialect dialect;
  dialect.separator = useSemicolon ? ';' : ',';
  dialect.decimalPoint = useSemicolon ? ',' : '.';
  dialect.crlf = useSemicolon ? semicolon.crlf : comma.crlf;
  return dialect;
}

// One pass over the records. With `discover` every column starts as numbers and turns to text
// at its first cell that is not one (setting textFound, so the caller passes again to collect
// the texts); otherwise `kinds` is fixed and every column is filled.
StaError ParseRecords(std::string_view bytes, const CsvDialect& dialect, bool discover,
                      std::vector<ColumnKind>& kinds, bool& textFound, Dataset& dataset, std::string* detail) {
  Splitter splitter(bytes, dialect.separator);
  std::vector<Column>& columns = dataset.columns;
  columns.clear();
  Field field;
  FieldEnd ending = FieldEnd::File;
  do {
    if (!splitter.Next(field, ending)) return Fail(splitter.ErrorStatus(), detail, splitter.Error());
    if (columns.size() >= std::size_t(kStaMaxVars)) {
      return Fail(StaError::kUnsupportedContent, detail,
                  "more than " + std::to_string(kStaMaxVars) + " columns in the header");
    }
    Column column;
    column.name = std::string(field.text);
    columns.push_back(std::move(column));
  } while (ending == FieldEnd::Separator);
  const std::size_t width = columns.size();
  if (discover) kinds.assign(width, ColumnKind::Number);
  const std::size_t expectedCases = CountLines(bytes);
  for (std::size_t c = 0; c < width; ++c) {
    columns[c].kind = kinds[c];
    if (kinds[c] == ColumnKind::Number) columns[c].numbers.reserve(expectedCases);
    else columns[c].texts.reserve(expectedCases);
  }

  std::int64_t cases = 0;
  while (!splitter.AtEnd()) {
    const long long line = splitter.Line();
    std::size_t c = 0;
    bool blank = true;
    do {
      if (!splitter.Next(field, ending)) return Fail(splitter.ErrorStatus(), detail, splitter.Error());
      blank = blank && c == 0 && field.text.empty() && !field.quoted;
      if (c < width) {
        Column& column = columns[c];
        if (column.kind == ColumnKind::Text) {
          if (!discover) column.texts.emplace_back(field.text);
        } else {
          double value = kStaMissing;
          if (IsNumberField(field, dialect.decimalPoint, value)) {
            column.numbers.push_back(value);
          } else if (discover) {
            column.kind = kinds[c] = ColumnKind::Text;
            Numbers().swap(column.numbers);
            textFound = true;
          } else {
            return Fail(StaError::kInternal, detail, "line " + std::to_string(line) + ": a cell changed its kind");
          }
        }
      }
      // A line wider than any file holds is refused there, not after millions of fields.
      if (++c > std::size_t(kStaMaxVars)) break;
    } while (ending == FieldEnd::Separator);
    if (c != width) {
      if (blank && width > 1) {  // an empty line between records holds no case
        Column& first = columns[0];
        if (first.kind == ColumnKind::Number) first.numbers.pop_back();
        else if (!discover) first.texts.pop_back();
        continue;
      }
      return Fail(StaError::kCorrupt, detail,
                  "line " + std::to_string(line) + " has " + (c > std::size_t(kStaMaxVars) ? "more than " : "") +
                      std::to_string(c - 1 + (c <= std::size_t(kStaMaxVars))) + " fields where the header has " +
                      std::to_string(width));
    }
    if (++cases > kStaMaxCases) {
      return Fail(StaError::kUnsupportedContent, detail, "more than " + std::to_string(kStaMaxCases) + " rows");
    }
  }
  dataset.caseCount = std::int32_t(cases);
  return StaError::kOk;
}

bool NeedsQuotes(std::string_view text, const CsvDialect& dialect) {
  for (const char c : text) {
    // Either dialect's separator: unquoted, it would make the reader take the file for the other.
    if (c == dialect.separator || c == ',' || c == ';' || c == '"' || c == '\n' || c == '\r') return true;
  }
  return false;
}

// Where formatted bytes go: all into one string, or through a buffer of kChunk bytes into a
// file being written, so that a large file never has to be held whole.
class Output final {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // Into `whole`, which should have room reserved for what is coming.
  explicit Output(std::string& whole) : buffer_(whole) {
    buffer_.resize(std::max(buffer_.capacity(), kSlack));
  }
  Output(std::string& chunk, AtomicFile& file, std::string* detail)
      : buffer_(chunk), file_(&file), detail_(detail) {
    buffer_.resize(kChunk);
  }

  // Where the next `size` bytes go; Advance tells how many were written.
  char* Room(std::size_t size) {
    if (used_ + size > buffer_.size()) MakeRoom(size);
    return buffer_.data() + used_;
  }
  void Advance(const char* end) { used_ = std::size_t(end - buffer_.data()); }

  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  void Append(std::string_view text) {
    while (!text.empty()) {
      const std::size_t part = std::min(text.size(), kChunk);
      std::memcpy(Room(part), text.data(), part);
      used_ += part;
      text.remove_prefix(part);
    }
  }

  // Flushes what is left into the file, or trims the string to what was written.
  StaError Finish() {
    if (file_ == nullptr) {
      buffer_.resize(used_);
      return StaError::kOk;
    }
    Flush();
    return status_;
  }

 private:
  static constexpr std::size_t kSlack = 4096;

  void Flush() {
    if (status_ == StaError::kOk && used_ > 0) status_ = file_->Write(buffer_.data(), used_, detail_);
    used_ = 0;
  }
  void MakeRoom(std::size_t size) {
    if (file_ != nullptr) Flush();
    if (used_ + size > buffer_.size()) buffer_.resize(std::max(used_ + size, buffer_.size() * 2));
  }

  std::string& buffer_;
  AtomicFile* file_ = nullptr;
  std::string* detail_ = nullptr;
  std::size_t used_ = 0;
  StaError status_ = StaError::kOk;
};

void AppendQuoted(Output& out, std::string_view text) {
  out.Put('"');
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
    out.Append(text.substr(0, quote + 1));
    out.Put('"');
    text.remove_prefix(quote + 1);
  }
  out.Append(text);
  out.Put('"');
}

// The longest shortest form of a double ("-2.2250738585072014e-308") and then some.
constexpr std::size_t kNumberRoom = 32;

char* FormatNumber(char* at, double value, char decimalPoint) {
  char* const end = std::to_chars(at, at + kNumberRoom, value).ptr;  // every shortest double fits
  if (decimalPoint != '.') {
    // The point comes within the first few digits, nearer than a call to memchr pays off.
    for (; at != end; ++at) {
      if (*at == '.') {
        *at = decimalPoint;
        break;
      }
    }
  }
  return end;
}

StaError CheckWritable(const Dataset& dataset, std::string* detail) {
  const CsvDialect& dialect = dataset.csvDialect;
  if ((dialect.separator != ',' && dialect.separator != ';' && dialect.separator != '\t') ||
      (dialect.decimalPoint != '.' && dialect.decimalPoint != ',') ||
      dialect.separator == dialect.decimalPoint) {
    return Fail(StaError::kBadArgument, detail, "not a CSV dialect this library writes");
  }
  return CheckShape(dataset, "a CSV file needs a column", detail);
}

// Formats the names and the first `cases` records of a dataset that CheckWritable passed, every
// name quoted if `quoteNames`; throws std::bad_alloc.
void FormatRecords(const Dataset& dataset, Output& out, bool quoteNames, std::size_t cases) {
  const CsvDialect& dialect = dataset.csvDialect;
  const std::string_view newline = dialect.crlf ? "\r\n" : "\n";
  const std::size_t width = dataset.columns.size();
  if (dialect.byteOrderMark) out.Append(kByteOrderMark);
  for (std::size_t c = 0; c < width; ++c) {
    if (c > 0) out.Put(dialect.separator);
    const std::string& name = dataset.columns[c].name;
    // A first name starting like a byte-order mark would be read as one.
    if (quoteNames || name.empty() || NeedsQuotes(name, dialect) || name.starts_with(kByteOrderMark))
      AppendQuoted(out, name);
    else
      out.Append(name);
  }
  out.Append(newline);
  for (std::size_t row = 0; row < cases; ++row) {
    for (std::size_t c = 0; c < width; ++c) {
      const Column& column = dataset.columns[c];
      if (column.kind == ColumnKind::Number) {
        char* at = out.Room(kNumberRoom + 1);
        if (c > 0) *at++ = dialect.separator;
        const double value = column.numbers[row];
        if (std::isnan(value)) {
          // A line of one missing value would be blank, and readers skip blank lines.
          if (width == 1) *at++ = '"', *at++ = '"';
        } else {
          at = FormatNumber(at, value, dialect.decimalPoint);
        }
        out.Advance(at);
        continue;
      }
      if (c > 0) out.Put(dialect.separator);
      // A text that looks like a number or a missing value is quoted, as spreadsheets do; the column
      // stays text on reading because at least one of its cells is not a number.
      const std::string& text = column.texts[row];
      double ignored = 0;
      if (NeedsQuotes(text, dialect) || ParseCsvNumber(text, dialect.decimalPoint, ignored))
        AppendQuoted(out, text);
      else
        out.Append(text);
    }
    out.Append(newline);
  }
}

// Formats a dataset so that it reads back in its own dialect. Names and cells no spreadsheet
// writes (unquoted names holding quotes and tabs, say) can make the first records split more
// neatly under another separator; every name is quoted then, and a header of quoted names does
// not split under any separator but the file's own.
void FormatDataset(const Dataset& dataset, Output& out) {
  const std::size_t cases = std::size_t(dataset.caseCount);
  std::string sample;
  Output sampleOut(sample);
  FormatRecords(dataset, sampleOut, false, std::min(cases, kDialectProbeRecords));
  sampleOut.Finish();
  std::string_view bytes = sample;
  if (dataset.csvDialect.byteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  const bool ownDialect = DetectDialect(bytes, dataset.csvDialect).separator == dataset.csvDialect.separator;
  FormatRecords(dataset, out, !ownDialect, cases);
}

}  // namespace

StaError ParseCsv(std::string_view bytes, Dataset& dataset, std::string* detail) {
  try {
    Dataset result;
    const bool bom = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (bom) bytes.remove_prefix(kByteOrderMark.size());
    if (bytes.empty()) return Fail(StaError::kNotDataFile, detail, "the file is empty");
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
      return Fail(StaError::kNotDataFile, detail, "the file is not text: it holds NUL bytes");
    }
    CsvDialect dialect = DetectDialect(bytes, dataset.csvDialect);
    dialect.byteOrderMark = bom;
    std::vector<ColumnKind> kinds;
    bool textFound = false;
    StaError status = ParseRecords(bytes, dialect, true, kinds, textFound, result, detail);
    if (status == StaError::kOk && textFound) {
      status = ParseRecords(bytes, dialect, false, kinds, textFound, result, detail);
    }
    if (status != StaError::kOk) return status;
    result.csvDialect = dialect;
    dataset = std::move(result);
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

StaError FormatCsv(const Dataset& dataset, std::string& bytes, std::string* detail) {
  if (const StaError status = CheckWritable(dataset, detail); status != StaError::kOk) return status;
  try {
    bytes.clear();
    bytes.reserve(std::size_t(dataset.caseCount) * dataset.columns.size() * 12 + 4096);
    Output out(bytes);
    FormatDataset(dataset, out);
    return out.Finish();
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

StaError ReadCsvFile(const std::string& path, Dataset& dataset, std::string* detail, FileIdentity* identity) {
  LargeText bytes;
  if (const StaError status = ReadWholeFile(path, bytes, detail, identity); status != StaError::kOk)
    return status;
  return ParseCsv(bytes, dataset, detail);
}

StaError WriteCsvFile(const std::string& path, const Dataset& dataset, std::string* detail,
                      FileIdentity* written) {
  if (const StaError status = CheckWritable(dataset, detail); status != StaError::kOk) return status;
  AtomicFile file;  // abandoned unless committed
  if (const StaError status = file.Begin(path, detail); status != StaError::kOk) return status;
  try {
    std::string chunk;
    Output out(chunk, file, detail);
    FormatDataset(dataset, out);
    if (const StaError status = out.Finish(); status != StaError::kOk) return status;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
  return file.Commit(detail, written);
}

}  // namespace meresszim::statfile
