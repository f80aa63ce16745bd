// CSV output: the dataset formatted into one string or, through a buffer, into a file being
// written. See csv_file.h.
#include "statfile/csv_file.h"

#include "statfile/system_calls.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "statfile/csv_dialect.h"
#include "statfile/csv_encoding.h"
#include "statfile/csv_number.h"
#include "statfile/csv_syntax.h"
#include "statfile/formats.h"

namespace meresszim::statfile {
namespace {

bool NeedsQuotes(std::string_view text, const CsvDialect& dialect) {
  for (const char c : text) {
    // Either dialect's separator: unquoted, it would make the reader take the file for the other.
    if (c == dialect.separator || c == ',' || c == ';' || c == '"' || c == '\n' || c == '\r') return true;
  }
  return false;
}

// Where formatted bytes go: all into one string, or through a buffer of kChunk bytes into a
// file being written or another sink, so that a large file never has to be held whole. Text is
// formatted as UTF-8 and converted into the file's encoding on its way out.
class Output final {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // Into `whole`, which should have room reserved for what is coming.
  Output(std::string& whole, CsvEncoder& encoder) : buffer_(whole), encoder_(encoder) {
    buffer_.resize(std::max(buffer_.capacity(), kSlack));
  }
  Output(std::string& chunk, CsvEncoder& encoder, const CsvSink& sink, std::string* detail)
      : buffer_(chunk), encoder_(encoder), sink_(&sink), detail_(detail) {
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
    if (sink_ != nullptr) {
      Flush(true);
      return status_;
    }
    buffer_.resize(used_);
    if (encoder_.Passes()) return StaError::kOk;
    std::string encoded;
    if (!encoder_.Encode(buffer_, true, encoded)) return Unencodable();
    buffer_.swap(encoded);
    return StaError::kOk;
  }

 private:
  static constexpr std::size_t kSlack = 4096;

  // Every name and text was checked before (CheckWritable): this is the writer's own fault.
  StaError Unencodable() { return Fail(StaError::kInternal, detail_, "a character could not be encoded"); }

  void Flush(bool last) {
    if (status_ == StaError::kOk && (used_ > 0 || last)) {
      if (encoder_.Passes()) {
        if (used_ > 0) status_ = (*sink_)(std::string_view(buffer_.data(), used_), detail_);
      } else {
        encoded_.clear();
        if (!encoder_.Encode(std::string_view(buffer_.data(), used_), last, encoded_)) status_ = Unencodable();
        else if (!encoded_.empty()) status_ = (*sink_)(encoded_, detail_);
      }
    }
    used_ = 0;
  }
  void MakeRoom(std::size_t size) {
    if (sink_ != nullptr) Flush(false);
    if (used_ + size > buffer_.size()) buffer_.resize(std::max(used_ + size, buffer_.size() * 2));
  }

  std::string& buffer_;
  CsvEncoder& encoder_;
  std::string encoded_;
  const CsvSink* sink_ = nullptr;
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

bool BeyondAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The dialect a dataset is written in: its own, with the byte-order mark that its encoding
// always has (UTF-16) or never has (a code page), or that a new file for spreadsheets gets when
// it holds text beyond ASCII.
CsvDialect DialectToWrite(const Dataset& dataset) {
  CsvDialect dialect = dataset.csvDialect;
  switch (dialect.encoding) {
    case CsvEncoding::Utf16Le:
    case CsvEncoding::Utf16Be: dialect.byteOrderMark = true; break;
    case CsvEncoding::CodePage: dialect.byteOrderMark = false; break;
    case CsvEncoding::Utf8:
      if (dialect.markIfBeyondAscii && !dialect.byteOrderMark) {
        dialect.byteOrderMark = std::any_of(dataset.columns.begin(), dataset.columns.end(), [](const Column& column) {
          return BeyondAscii(column.name) || std::any_of(column.texts.begin(), column.texts.end(),
                                                         [](const std::string& text) { return BeyondAscii(text); });
        });
      }
      break;
  }
  return dialect;
}

StaError CheckWritable(const Dataset& dataset, const CsvDialect& dialect, std::string* detail) {
  if ((dialect.separator != ',' && dialect.separator != ';' && dialect.separator != '\t') ||
      (dialect.decimalPoint != '.' && dialect.decimalPoint != ',') || dialect.separator == dialect.decimalPoint ||
      (dialect.encoding == CsvEncoding::CodePage && dialect.codePage == 0)) {
    return Fail(StaError::kBadArgument, detail, "not a CSV dialect this library writes");
  }
  if (const StaError status = CheckShape(dataset, "a CSV file needs a column", detail); status != StaError::kOk)
    return status;
  if (dialect.encoding == CsvEncoding::Utf8) return StaError::kOk;
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& column = dataset.columns[c];
    const std::string where = "column " + std::to_string(c + 1) + " \"" + column.name + "\"";
    if (!Encodable(column.name, dialect)) {
      return Fail(StaError::kUnsupportedContent, detail,
                  "the name of " + where + " cannot be written in " + EncodingName(dialect));
    }
    for (const std::string& text : column.texts) {
      if (!Encodable(text, dialect)) {
        return Fail(StaError::kUnsupportedContent, detail,
                    where + ": \"" + text + "\" cannot be written in " + EncodingName(dialect));
      }
    }
  }
  return StaError::kOk;
}

void PutName(Output& out, const std::string& name, const CsvDialect& dialect, bool quoteNames, bool first) {
  // A first name starting like a byte-order mark would be read as one: U+FEFF itself, or in a
  // code page letters whose bytes are a mark's ("˙ţ" is FF FE in Windows-1250). Every mark starts
  // with a byte above ASCII, so a first name that does is quoted.
  if (quoteNames || name.empty() || NeedsQuotes(name, dialect) ||
      (first && static_cast<unsigned char>(name.front()) >= 0x80))
    AppendQuoted(out, name);
  else
    out.Append(name);
}

// Writes a text cell. A text that looks like a number or a missing value is quoted, as
// spreadsheets do; the column stays text on reading because at least one of its cells is not a
// number. An empty text is quoted for the same reason, so a text cell is never empty.
void PutText(Output& out, const std::string& text, const CsvDialect& dialect) {
  double ignored = 0;
  if (NeedsQuotes(text, dialect) || ParseCsvNumber(text, dialect.decimalPoint, ignored))
    AppendQuoted(out, text);
  else
    out.Append(text);
}

// Writes the separator before a cell but the first, and the cell; false when the cell is empty
// (a missing number). The last cell of a row whose every cell is empty is written as "": a
// reader skips a row of empty cells, as spreadsheets leave them.
bool PutCell(Output& out, const Column& column, std::size_t row, std::size_t c, bool rowEmpty, bool last,
             const CsvDialect& dialect) {
  if (column.kind == ColumnKind::Number) {
    char* at = out.Room(kNumberRoom + 2);
    if (c > 0) *at++ = dialect.separator;
    const double value = column.numbers[row];
    const bool empty = std::isnan(value);
    if (!empty) at = FormatCsvNumber(at, value, dialect.decimalPoint);
    else if (rowEmpty && last) *at++ = '"', *at++ = '"';
    out.Advance(at);
    return !empty;
  }
  if (c > 0) out.Put(dialect.separator);
  PutText(out, column.texts[row], dialect);
  return true;
}

// Formats the names and the first `cases` records of a dataset that CheckWritable passed, every
// name quoted if `quoteNames`; throws std::bad_alloc.
void FormatRecords(const Dataset& dataset, const CsvDialect& dialect, Output& out, bool quoteNames,
                   std::size_t cases) {
  const std::string_view newline = dialect.crlf ? "\r\n" : "\n";
  const std::size_t width = dataset.columns.size();
  if (dialect.byteOrderMark) out.Append(kByteOrderMark);  // U+FEFF, in whatever encoding
  for (std::size_t c = 0; c < width; ++c) {
    if (c > 0) out.Put(dialect.separator);
    PutName(out, dataset.columns[c].name, dialect, quoteNames, c == 0);
  }
  out.Append(newline);
  for (std::size_t row = 0; row < cases; ++row) {
    bool rowEmpty = true;
    for (std::size_t c = 0; c < width; ++c) {
      if (PutCell(out, dataset.columns[c], row, c, rowEmpty, c + 1 == width, dialect)) rowEmpty = false;
    }
    out.Append(newline);
  }
}

// Whether a field still holds the value the dataset has for it: then its text is kept as it
// stands ("12,50" stays "12,50", "1,20E+02" stays "1,20E+02").
bool StillHolds(const Field& field, const Column& column, std::size_t row, char decimalPoint) {
  if (column.kind == ColumnKind::Text) return field.text == column.texts[row];
  double value = 0;
  if (!IsNumberField(field, decimalPoint, value)) return false;
  const double held = column.numbers[row];
  return std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(held) ||
         (std::isnan(value) && std::isnan(held));
}

// Whether the record at `p` is a row of empty cells: separators alone up to its line end.
bool BlankRecordAt(const char* p, const char* end, char separator) {
  while (p != end && *p == separator) ++p;
  return p == end || *p == '\n' || *p == '\r';
}

// Formats a dataset over `original`, the text of the file it was read from (UTF-8, without its
// byte-order mark): record by record, the text of every name and cell the dataset still holds
// is copied as it stands, with the record's own line end; changed cells and added columns are
// formatted; rows of empty cells are copied where they stand (those after the last record stay
// after the records added). Records beyond the dataset's cases are left out. Should the
// original not split (it was read, so it does), the rest of the dataset is formatted anew.
void FormatOver(const Dataset& dataset, const CsvDialect& dialect, std::string_view original, Output& out,
                bool quoteNames) {
  const std::string_view newline = dialect.crlf ? "\r\n" : "\n";
  const std::size_t width = dataset.columns.size();
  const std::size_t cases = std::size_t(dataset.caseCount);
  const char* const end = original.data() + original.size();
  if (dialect.byteOrderMark) out.Append(kByteOrderMark);
  Splitter splitter(original, dialect.separator);
  Field field;
  FieldEnd ending = FieldEnd::File;
  std::string_view lineEnd;  // of the record last written, written before the next one
  bool splits = true;
  const auto lineEndOf = [&] {
    return std::string_view(splitter.RawFieldEnd(), std::size_t(splitter.Position() - splitter.RawFieldEnd()));
  };
  const auto startRecord = [&] { out.Append(lineEnd.empty() ? newline : lineEnd); };

  std::size_t c = 0;
  do {
    if (!splitter.Next(field, ending)) {
      splits = false;
      break;
    }
    if (c < width) {
      if (c > 0) out.Put(dialect.separator);
      const std::string& name = dataset.columns[c].name;
      if (field.text == name) out.Append(splitter.RawField());
      else PutName(out, name, dialect, quoteNames, c == 0);
    }
    ++c;
  } while (ending == FieldEnd::Separator);
  for (; c < width; ++c) {
    if (c > 0) out.Put(dialect.separator);
    PutName(out, dataset.columns[c].name, dialect, quoteNames, c == 0);
  }
  lineEnd = splits ? lineEndOf() : newline;

  // Rows of empty cells not written yet: their text from blankStart, the last one's line end.
  const char* blankStart = nullptr;
  std::string_view blankLineEnd;
  std::size_t row = 0;
  while (splits && !splitter.AtEnd()) {
    const char* const recordStart = splitter.Position();
    if (BlankRecordAt(recordStart, end, dialect.separator)) {
      while (splitter.Next(field, ending) && ending == FieldEnd::Separator) {
      }
      if (blankStart == nullptr) blankStart = recordStart;
      blankLineEnd = lineEndOf();  // the line ends between the rows stay in their text
      continue;
    }
    if (row >= cases) {  // a case the dataset no longer has
      while ((splits = splitter.Next(field, ending)) && ending == FieldEnd::Separator) {
      }
      continue;
    }
    startRecord();
    if (blankStart != nullptr) {
      out.Append(std::string_view(blankStart, std::size_t(blankLineEnd.data() - blankStart)));
      lineEnd = blankLineEnd;
      startRecord();
      blankStart = nullptr;
    }
    bool rowEmpty = true;
    c = 0;
    do {
      if (!splitter.Next(field, ending)) {
        splits = false;
        break;
      }
      if (c < width) {
        const Column& column = dataset.columns[c];
        const bool last = c + 1 == width;
        const std::string_view raw = splitter.RawField();
        if (StillHolds(field, column, row, dialect.decimalPoint) && !(raw.empty() && rowEmpty && last)) {
          if (c > 0) out.Put(dialect.separator);
          out.Append(raw);
          rowEmpty = rowEmpty && raw.empty();
        } else if (PutCell(out, column, row, c, rowEmpty, last, dialect)) {
          rowEmpty = false;
        }
      }
      ++c;
    } while (ending == FieldEnd::Separator);
    for (; c < width; ++c) {
      if (PutCell(out, dataset.columns[c], row, c, rowEmpty, c + 1 == width, dialect)) rowEmpty = false;
    }
    lineEnd = splits ? lineEndOf() : newline;
    ++row;
  }
  for (; row < cases; ++row) {
    startRecord();
    bool rowEmpty = true;
    for (c = 0; c < width; ++c) {
      if (PutCell(out, dataset.columns[c], row, c, rowEmpty, c + 1 == width, dialect)) rowEmpty = false;
    }
    lineEnd = newline;
  }
  if (blankStart != nullptr) {
    startRecord();
    out.Append(std::string_view(blankStart, std::size_t(blankLineEnd.data() - blankStart)));
    lineEnd = blankLineEnd;
  }
  out.Append(lineEnd);
}

// Formats a dataset so that it reads back in its own dialect, over the text of the file it was
// read from when `original` is given in the same dialect. Names and cells no spreadsheet writes
// (unquoted names holding quotes and tabs, say) can make the first records split more neatly
// under another separator; every new name is quoted then, and a header of quoted names does
// not split under any separator but the file's own.
void FormatDataset(const Dataset& dataset, const CsvDialect& dialect, Output& out, std::string_view original) {
  const std::size_t cases = std::size_t(dataset.caseCount);
  std::string sample;
  CsvEncoder utf8(CsvDialect{});
  Output sampleOut(sample, utf8);
  CsvDialect sampleDialect = dialect;
  sampleDialect.byteOrderMark = false;
  FormatRecords(dataset, sampleDialect, sampleOut, false, std::min(cases, kDialectProbeRecords));
  sampleOut.Finish();
  const bool ownDialect = DetectDialect(sample, dialect).separator == dialect.separator;
  if (!original.empty()) {
    const CsvDialect told = DetectDialect(original, dialect);
    if (told.separator == dialect.separator && told.decimalPoint == dialect.decimalPoint) {
      FormatOver(dataset, dialect, original, out, !ownDialect);
      return;
    }
  }
  FormatRecords(dataset, dialect, out, !ownDialect, cases);
}

// The text of `original` (a file's bytes), or nothing where it is not text.
std::string_view OriginalText(std::string_view original, std::string& storage) {
  if (original.empty()) return {};
  CsvDialect ignored;
  std::string_view text;
  if (DecodeCsvText(original, storage, text, ignored, nullptr) != StaError::kOk) return {};
  return text;
}

}  // namespace

StaError FormatCsv(const Dataset& dataset, std::string& bytes, std::string* detail, std::string_view original) {
  const CsvDialect dialect = DialectToWrite(dataset);
  if (const StaError status = CheckWritable(dataset, dialect, detail); status != StaError::kOk) return status;
  try {
    std::string storage;
    const std::string_view text = OriginalText(original, storage);
    bytes.clear();
    bytes.reserve(std::max(text.size() + text.size() / 4, std::size_t(dataset.caseCount) * dataset.columns.size() * 12) +
                  4096);
    CsvEncoder encoder(dialect);
    Output out(bytes, encoder);
    FormatDataset(dataset, dialect, out, text);
    return out.Finish();
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

StaError FormatCsv(const Dataset& dataset, const CsvSink& sink, std::string* detail) {
  const CsvDialect dialect = DialectToWrite(dataset);
  if (const StaError status = CheckWritable(dataset, dialect, detail); status != StaError::kOk) return status;
  try {
    std::string chunk;
    CsvEncoder encoder(dialect);
    Output out(chunk, encoder, sink, detail);
    FormatDataset(dataset, dialect, out, {});
    return out.Finish();
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

StaError WriteCsvFile(const std::string& path, const Dataset& dataset, std::string* detail, FileIdentity* written,
                      std::string_view original, const CommitRule& rule) {
  const CsvDialect dialect = DialectToWrite(dataset);
  if (const StaError status = CheckWritable(dataset, dialect, detail); status != StaError::kOk) return status;
  AtomicFile file;  // abandoned unless committed
  if (const StaError status = file.Begin(path, detail); status != StaError::kOk) return status;
  try {
    std::string storage;
    const std::string_view text = OriginalText(original, storage);
    std::string chunk;
    CsvEncoder encoder(dialect);
    const CsvSink toFile = [&file](std::string_view bytes, std::string* failure) { return file.Write(bytes, failure); };
    Output out(chunk, encoder, toFile, detail);
    FormatDataset(dataset, dialect, out, text);
    if (const StaError status = out.Finish(); status != StaError::kOk) return status;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
  return file.Commit(detail, written, rule);
}

}  // namespace meresszim::statfile
