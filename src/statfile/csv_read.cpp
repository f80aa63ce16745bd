// The CSV parser: a whole file in one buffer, split into fields, each cell a number or a text.
// See csv_file.h.
#include "statfile/csv_file.h"

#include "statfile/system_calls.h"

#include <algorithm>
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

// The field at the splitter's position when it is a plain number, read where it stands in the
// same pass that finds where it ends, to the value the general reader gives it (most cells of a
// design); false, with nothing taken, for any other field.
bool TakePlainNumber(Splitter& splitter, const char* end, char decimalPoint, double& value,
                     FieldEnd& ending) {
  const char* const start = splitter.Position();
  double read = 0;
  const PlainDecimal plain = ScanPlainDecimal(start, end, decimalPoint, read);
  if (plain.stop == nullptr || std::size_t(plain.stop - start) >= kNumberCellRoom) return false;
  const std::string_view cell(start, std::size_t(plain.stop - start));
  if (!plain.exact && !ParsePlainNumber(cell, decimalPoint, read)) return false;
  if (!splitter.TakeFieldTo(plain.stop, ending)) return false;
  value = read;
  return true;
}

// How far the parser reads on before it gives the pages behind it back.
constexpr std::ptrdiff_t kReleaseStep = std::ptrdiff_t{8} << 20;

// One pass over the records. With `discover` every column starts as numbers and turns to text
// at its first cell that is not one (setting textFound, so the caller passes again to collect
// the texts); otherwise `kinds` is fixed and every column is filled. With `release` the bytes
// read are given back as the columns grow (setting released), so that a large file and its
// values are never held whole at once.
StaError ParseRecords(std::string_view bytes, const CsvDialect& dialect, bool discover, bool release,
                      std::vector<ColumnKind>& kinds, bool& textFound, bool& released, Dataset& dataset,
                      std::string* detail) {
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
  const char* const end = bytes.data() + bytes.size();
  const char* releasedTo = bytes.data();
  while (!splitter.AtEnd()) {
    if (release && splitter.Position() - releasedTo >= kReleaseStep) {
      releasedTo = splitter.Position();
      ReleasePages(bytes.data(), releasedTo);
      released = true;
    }
    const long long line = splitter.Line();
    std::size_t c = 0;
    bool blank = true;
    do {
      double value = kStaMissing;
      if (c < width && columns[c].kind == ColumnKind::Number &&
          TakePlainNumber(splitter, end, dialect.decimalPoint, value, ending)) {
        columns[c].numbers.push_back(value);
        blank = false;
        ++c;
        continue;
      }
      if (!splitter.Next(field, ending)) return Fail(splitter.ErrorStatus(), detail, splitter.Error());
      blank = blank && field.text.empty() && !field.quoted;
      if (c < width) {
        Column& column = columns[c];
        if (column.kind == ColumnKind::Text) {
          if (!discover) column.texts.emplace_back(field.text);
        } else {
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
    // A row of empty cells, as a spreadsheet leaves a cleared row (with as many separators as
    // the header or not), or an empty line, holds no case.
    if (blank && c <= std::size_t(kStaMaxVars)) {
      for (std::size_t filled = 0; filled < std::min(c, width); ++filled) {
        Column& column = columns[filled];
        if (column.kind == ColumnKind::Number) column.numbers.pop_back();
        else if (!discover) column.texts.pop_back();
      }
      continue;
    }
    if (c != width) {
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

// ParseCsv, giving the bytes back as they are read when `release`. When a text column turns up
// after some were given back, the file must be read again (reread; the dataset is not touched).
StaError ParseCsvText(std::string_view bytes, Dataset& dataset, std::string* detail, bool release, bool& reread) {
  try {
    Dataset result;
    CsvDialect encoding;
    std::string decoded;  // the text, when the file is not UTF-8
    if (const StaError status = DecodeCsvText(bytes, decoded, bytes, encoding, detail); status != StaError::kOk)
      return status;
    if (bytes.empty()) return Fail(StaError::kNotDataFile, detail, "the file is empty");
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
      return Fail(StaError::kNotDataFile, detail, "the file is not text: it holds NUL characters");
    }
    CsvDialect dialect = DetectDialect(bytes, dataset.csvDialect);
    dialect.byteOrderMark = encoding.byteOrderMark;
    dialect.encoding = encoding.encoding;
    dialect.codePage = encoding.codePage;
    std::vector<ColumnKind> kinds;
    bool textFound = false;
    bool released = false;
    StaError status = ParseRecords(bytes, dialect, true, release, kinds, textFound, released, result, detail);
    if (status == StaError::kOk && textFound && released) {
      reread = true;
      return StaError::kOk;
    }
    if (status == StaError::kOk && textFound) {
      status = ParseRecords(bytes, dialect, false, release, kinds, textFound, released, result, detail);
    }
    if (status != StaError::kOk) return status;
    result.csvDialect = dialect;
    dataset = std::move(result);
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

}  // namespace

StaError ParseCsv(std::string_view bytes, Dataset& dataset, std::string* detail) {
  bool reread = false;
  return ParseCsvText(bytes, dataset, detail, false, reread);
}

StaError ReadCsvFile(const std::string& path, Dataset& dataset, std::string* detail, FileIdentity* identity) {
  LargeText bytes;
  if (const StaError status = ReadWholeFile(path, bytes, detail, identity); status != StaError::kOk)
    return status;
  bool reread = false;
  const StaError status = ParseCsvText(bytes, dataset, detail, true, reread);
  if (status != StaError::kOk || !reread) return status;
  // Text turned up after the bytes before it were given back: the whole file once more.
  LargeText().swap(bytes);
  if (const StaError again = ReadWholeFile(path, bytes, detail, identity); again != StaError::kOk) return again;
  return ParseCsvText(bytes, dataset, detail, false, reread);
}

}  // namespace meresszim::statfile
