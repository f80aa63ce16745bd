// CSV output: the dataset formatted into one string or, through a buffer, into a file being
// written. See csv_file.h.
#include "statfile/csv_file.h"

#include "statfile/system_calls.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "statfile/csv_dialect.h"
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
          at = FormatCsvNumber(at, value, dialect.decimalPoint);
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

StaError WriteCsvFile(const std::string& path, const Dataset& dataset, std::string* detail,
                      FileIdentity* written, std::string_view /*original*/) {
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
