// Formats, storage types, versions and the check of what a file can hold; see readstat_rules.h.
#include "statfile/readstat_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meresszim::statfile {
namespace {

// A Stata text beyond this many bytes is a strL, which this library does not write.
constexpr std::size_t kStataMaxText = 2045;
// The widest text variable of SPSS (and PSPP).
constexpr std::size_t kSpssMaxText = 32767;
// The bytes of an SPSS document line.
constexpr std::size_t kSpssDocumentLine = 80;

// True for an empty text; a byte counts only when it is below 0x80, so any UTF-8 character beyond
// ASCII, each of whose bytes is 0x80 or more, fails the whole text.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Gives an empty format for a column with no decimals, zero or negative. Otherwise it gives a
// fixed format at least 8 wide: displayWidth 5 with 2 decimals gives "F8.2" for SPSS and "%8.2f"
// for any other format, and displayWidth 12 gives "F12.2".
std::string DefaultFormat(FileFormat format, const ColumnMeta& meta) {
  if (meta.decimals <= 0) return "";
  const int width = std::max(meta.displayWidth, 8);
  if (format == FileFormat::Sav) return "F" + std::to_string(width) + "." + std::to_string(meta.decimals);
  return "%" + std::to_string(width) + "." + std::to_string(meta.decimals) + "f";
}

// -0 compares equal to 0, so the sign bit tells it apart; NaN never equals 0 and is passed over.
// The scan stops at the first -0 in any column.
bool HasNegativeZero(const Dataset& dataset) {
  for (const Column& column : dataset.columns) {
    for (const double value : column.numbers) {
      if (value == 0 && std::signbit(value)) return true;
    }
  }
  return false;
}

}  // namespace

// Every format but Sav is named Stata.
const char* FormatName(FileFormat format) { return format == FileFormat::Sav ? "SPSS" : "Stata"; }

// Reads the digits right after the first '.' and stops at the first other character: "%9.3f" gives
// 3, while "F8" and "F8." give 0. Growth stops once the count reaches 100, so the result stays at
// most 999.
int DecimalsOfFormat(const std::string& format) {
  const std::size_t point = format.find('.');
  if (point == std::string::npos) return 0;
  int decimals = 0;
  for (std::size_t i = point + 1; i < format.size() && format[i] >= '0' && format[i] <= '9' && decimals < 100; ++i) {
    decimals = decimals * 10 + (format[i] - '0');
  }
  return decimals;
}

// Only an 'A' followed by nothing but digits counts: "A17" gives 17, while "A", "A8.2" and "F8"
// give 0. The check before each digit keeps the sum well within int.
int TextWidthOfSpssFormat(const std::string& format) {
  if (format.size() < 2 || format[0] != 'A') return 0;
  int width = 0;
  for (std::size_t i = 1; i < format.size(); ++i) {
    if (format[i] < '0' || format[i] > '9' || width > 32767) return 0;
    width = width * 10 + (format[i] - '0');
  }
  return width;
}

// Every other type, double and text types included, reads as Double.
NumberStorage StorageOfType(readstat_type_t type) {
  switch (type) {
    case READSTAT_TYPE_INT8:
      return NumberStorage::Int8;
    case READSTAT_TYPE_INT16:
      return NumberStorage::Int16;
    case READSTAT_TYPE_INT32:
      return NumberStorage::Int32;
    case READSTAT_TYPE_FLOAT:
      return NumberStorage::Float;
    default:
      return NumberStorage::Double;
  }
}

readstat_type_t StataTypeFor(const Column& column) {
  struct Range {
    readstat_type_t type;
    double low, high;
  };
  Range range{READSTAT_TYPE_DOUBLE, 0, 0};
  switch (column.meta.numberStorage) {
    case NumberStorage::Int8:
      range = {READSTAT_TYPE_INT8, -127, 100};
      break;
    case NumberStorage::Int16:
      range = {READSTAT_TYPE_INT16, -32767, 32740};
      break;
    case NumberStorage::Int32:
      range = {READSTAT_TYPE_INT32, -2147483647.0, 2147483620.0};
      break;
    case NumberStorage::Float:
      for (const double value : column.numbers) {
        if (!std::isnan(value) && (double(float(value)) != value || std::fabs(value) > 1.701e38)) {
          return READSTAT_TYPE_DOUBLE;
        }
      }
      return READSTAT_TYPE_FLOAT;
    case NumberStorage::Double:
      return READSTAT_TYPE_DOUBLE;
  }
  // Only the three whole-number storages reach this loop; infinity falls outside every range.
  for (const double value : column.numbers) {
    if (!std::isnan(value) && (value != std::trunc(value) || value < range.low || value > range.high)) {
      return READSTAT_TYPE_DOUBLE;
    }
  }
  return range.type;
}

// A version already set wins. Otherwise the file label must be ASCII, and so must each column's
// name, label, numeric and tagged value labels and texts, with each text at most 244 bytes, for
// 115. The first column that fails gives 118, as a 245-byte text would.
int StataVersionFor(const Dataset& dataset) {
  if (dataset.stataVersion != 0) return dataset.stataVersion;
  bool fits = IsAscii(dataset.fileLabel);
  for (const Column& column : dataset.columns) {
    const ColumnMeta& meta = column.meta;
    fits = fits && IsAscii(column.name) && IsAscii(meta.label);
    for (const auto& [value, label] : meta.valueLabels) fits = fits && IsAscii(label);
    for (const auto& [tag, label] : meta.taggedValueLabels) fits = fits && IsAscii(label);
    for (const std::string& text : column.texts) fits = fits && text.size() <= 244 && IsAscii(text);
    if (!fits) return 118;
  }
  return 115;
}

bool SameLabels(const ColumnMeta& a, const ColumnMeta& b) {
  return a.valueLabels == b.valueLabels && a.textValueLabels == b.textValueLabels &&
         a.taggedValueLabels == b.taggedValueLabels;
}

// A format starting with '%' counts as Stata's and is kept only for Dta, any other only for Sav;
// the rest get DefaultFormat, so "%9.2f" on a column of 2 decimals and display width 9 goes to
// SPSS as "F9.2".
std::string FormatFor(FileFormat format, const ColumnMeta& meta) {
  if (meta.format.empty()) return DefaultFormat(format, meta);
  const bool stataFormat = meta.format[0] == '%';
  return stataFormat == (format == FileFormat::Dta) ? meta.format : DefaultFormat(format, meta);
}

// The checks run in order and the first failure is returned with its detail: the shape, then the
// file label (64 bytes for SPSS, 80 for Stata), then column by column the name and the values and
// texts each format refuses. stataVersion matters only for Dta.
StaError CheckDataset(const Dataset& dataset, FileFormat format, int stataVersion, std::string* detail) {
  if (const StaError status = CheckShape(dataset, "a data file needs a variable", detail);
      status != StaError::kOk) {
    return status;
  }
  const std::size_t maxLabel = format == FileFormat::Sav ? 64 : 80;
  const bool stata = format == FileFormat::Dta;
  if (dataset.fileLabel.size() > maxLabel) {
    return Fail(StaError::kUnsupportedContent, detail,
                std::string("the file label is longer than a ") + FormatName(format) + " file holds");
  }
  for (const Column& column : dataset.columns) {
    // ReadStat takes an empty name for no name at all, and fails on it.
    if (column.name.empty()) {
      return Fail(StaError::kBadName, detail, std::string("a variable without a name cannot stand in a ") +
                                                  FormatName(format) + " file");
    }
    // The lengths ReadStat does not check before it truncates.
    std::size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "é", two bytes, counts
    // once. A Stata name takes 32 characters and 32 bytes before version 118 and 128 bytes from it
    // on; an SPSS name takes 64 bytes.
    for (const char c : column.name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const std::size_t stataNameBytes = stataVersion >= 118 ? 128 : 32;
    if ((stata && (characters > 32 || column.name.size() > stataNameBytes)) || (!stata && column.name.size() > 64)) {
      return Fail(StaError::kBadName, detail,
                  "the name \"" + column.name + "\" is longer than a " + FormatName(format) + " file holds");
    }
    const bool number = column.kind == ColumnKind::Number;
    if (number && !stata) {
      // SPSS keeps the lowest and the highest double for missing values and their ranges.
      for (const double value : column.numbers) {
        // fabs catches both the largest double and the lowest.
        if (std::fabs(value) == std::numeric_limits<double>::max()) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " holds the largest double, which SPSS reads as missing");
        }
      }
    }
    if (!stata && !number) {
      // A negative storageWidth counts as 0, and the longest text can raise the width, so a
      // storageWidth of 10 with a 40000-byte text fails.
      std::size_t width = std::size_t(std::max(column.meta.storageWidth, 0));
      for (const std::string& text : column.texts) width = std::max(width, text.size());
      if (width > kSpssMaxText) {
        return Fail(StaError::kUnsupportedContent, detail,
                    "column " + column.name + " holds a text longer than " + std::to_string(kSpssMaxText) +
                        " bytes, the most an SPSS file holds");
      }
    }
    if (!stata) continue;
    if (number) {
      for (const double value : column.numbers) {
        if (std::isinf(value)) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " holds an infinite value, which a Stata file cannot");
        }
      }
      for (const auto& [value, label] : column.meta.valueLabels) {
        // Labelled values must be whole and within ±2147483620; 2.5 and 3e9 both fail, with the
        // one message.
        if (value != std::trunc(value) || std::fabs(value) > 2147483620.0) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " labels a value that is not a whole number, which Stata cannot");
        }
      }
    } else {
      // A 300-byte text fails in version 115 and passes in 117 and later.
      const std::size_t maxText = stataVersion >= 117 ? kStataMaxText : 244;
      for (const std::string& text : column.texts) {
        if (text.size() > maxText) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " holds a text longer than " + std::to_string(maxText) +
                          " bytes, which a Stata file of format " + std::to_string(stataVersion) +
                          " holds only as a strL, and this program does not write those");
        }
      }
    }
  }
  return StaError::kOk;
}

// Each note gives at least one line, and an empty note gives an empty one, since the do-while runs
// once. A cut at 80 bytes steps back over continuation bytes: with a two-byte character at bytes
// 79 and 80 of an 81-byte note, the lines hold 79 and 2 bytes.
std::vector<std::string> SpssDocumentLines(const std::vector<std::string>& notes) {
  std::vector<std::string> lines;
  for (const std::string& note : notes) {
    std::size_t at = 0;
    do {
      std::size_t end = std::min(note.size(), at + kSpssDocumentLine);
      // Cut before a character's continuation bytes, never inside the character.
      while (end < note.size() && end > at && (static_cast<unsigned char>(note[end]) & 0xC0) == 0x80) --end;
      // A window made of nothing but continuation bytes is still cut at 80 bytes, so each pass
      // moves on.
      if (end == at) end = std::min(note.size(), at + kSpssDocumentLine);
      lines.push_back(note.substr(at, end - at));
      at = end;
    } while (at < note.size());
  }
  return lines;
}

// Otherwise a path that IsZsavPath accepts gets binary compression, and any other path gets row
// compression.
readstat_compress_t SavCompressionFor(const std::string& path, const Dataset& dataset) {
  // SPSS's compression stores small whole numbers as one byte and so turns -0 into 0.
  if (dataset.savCompression == SavCompression::None || HasNegativeZero(dataset)) return READSTAT_COMPRESS_NONE;
  return IsZsavPath(path) ? READSTAT_COMPRESS_BINARY : READSTAT_COMPRESS_ROWS;
}

// Only Sav and Dta pass; a Stata file is checked in the version StataVersionFor gives it, and an
// SPSS file with 0.
StaError CheckReadStatWritable(FileFormat format, const Dataset& dataset, std::string* detail) {
  if (format != FileFormat::Sav && format != FileFormat::Dta) {
    return Fail(StaError::kBadArgument, detail, "not a ReadStat format");
  }
  return CheckDataset(dataset, format, format == FileFormat::Dta ? StataVersionFor(dataset) : 0, detail);
}

}  // namespace meresszim::statfile
