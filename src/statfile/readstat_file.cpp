// The bridge between ReadStat's callbacks and a Dataset, in both directions.
#include "statfile/readstat_file.h"
#include "statfile/system_calls.h"

#include <iconv.h>
#include <readstat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>

#include "statfile/readstat_input.h"

namespace meresszim::statfile {

namespace {

const char* FormatName(FileFormat format) { return format == FileFormat::Sav ? "SPSS" : "Stata"; }

// ---------------------------------------------------------------------------------------------
// Reading

struct LabelSet {
  // Value labels of numbers, in the order ReadStat hands them over; duplicates are kept as they
  // come.
  std::vector<std::pair<double, std::string>> numbers;
  // Labels keyed by text, as a label set for text variables carries them.
  std::vector<std::pair<std::string, std::string>> texts;
  // Labels of tagged missing values, keyed by the tag letter.
  std::vector<std::pair<char, std::string>> tags;
};

// The state shared by every read callback through ReadStat's opaque pointer. The callbacks fill
// `dataset` and record the first failure of their own, and ReadReadStatFile reads both once
// parsing ends.
struct ReadContext {
  Dataset* dataset = nullptr;
  std::int64_t sizeOfFile = 0;
  // One entry per column, pushed in step with the columns by OnVariable, so entry c belongs to
  // column c. An empty name means no label set. AttachLabels resolves the names only after
  // parsing, so a set is found whatever the order its labels and variables arrive in.
  std::vector<std::string> labelSetOfColumn;
  // Filled by OnValueLabel. A set is created on its first label, keyed by its name as LabelSetName
  // cuts it.
  std::map<std::string, LabelSet> labelSets;
  // Set only through Abort. When set, it takes precedence over whatever error code ReadStat
  // returns.
  StaError failure = StaError::kOk;
  std::string failureDetail;
  // The first message OnError received; later ones are dropped.
  std::string readstatMessage;
  bool stata = false;
  std::size_t labelSetNameBytes = 0;  // the field a Stata file keeps a label set's name in
};

// A label set's name as ReadStat hands it over: a Stata file keeps it in a field of fixed size
// that a damaged file need not end with a NUL, so it is read no further than the field.
std::string LabelSetName(const ReadContext& context, const char* name) {
  if (name == nullptr) return {};
  // Zero for SPSS files (and before OnMetadata has run), where the name is taken up to its NUL.
  if (context.labelSetNameBytes == 0) return name;
  // strnlen stops at the first NUL or at the field's size. For example, a 33-byte field from a
  // format 113 file with no NUL yields a 33-character name instead of a read past the field.
  return std::string(name, ::strnlen(name, context.labelSetNameBytes));
}

// Records why the read stops and returns ReadStat's abort code, so parsing ends at once. The
// caller then reports this failure and not ReadStat's own error.
int Abort(ReadContext& context, StaError failure, std::string detail) {
  context.failure = failure;
  context.failureDetail = std::move(detail);
  return READSTAT_HANDLER_ABORT;
}

// The digits after the first '.', e.g. "%9.2f" gives 2, "F8.3" gives 3, and "%td" gives 0. Reading
// stops at the first non-digit. It also stops once the count reaches 100 or more, which keeps the
// int small: ".12345" gives 123.
int DecimalsOfFormat(const std::string& format) {
  const std::size_t point = format.find('.');
  if (point == std::string::npos) return 0;
  int decimals = 0;
  for (std::size_t i = point + 1; i < format.size() && format[i] >= '0' && format[i] <= '9' && decimals < 100; ++i) {
    decimals = decimals * 10 + (format[i] - '0');
  }
  return decimals;
}

// The width of an SPSS text format "A17"; 0 for any other format.
int TextWidthOfSpssFormat(const std::string& format) {
  // "A" alone and "AHEX8" give 0, since every character after the 'A' must be a digit. The bound
  // is checked before each step, so the value stays far below int's limit: 32767 × 10 + 9 at most.
  if (format.size() < 2 || format[0] != 'A') return 0;
  int width = 0;
  for (std::size_t i = 1; i < format.size(); ++i) {
    if (format[i] < '0' || format[i] > '9' || width > 32767) return 0;
    width = width * 10 + (format[i] - '0');
  }
  return width;
}

// Maps ReadStat's numeric storage types; DOUBLE, and any type not listed, becomes Double.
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

// Checks the header's counts against this library's limits before any column is built. It also
// records the file-wide properties the writer later reuses: label, format version and compression.
int OnMetadata(readstat_metadata_t* metadata, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  const std::int64_t variables = readstat_get_var_count(metadata);
  const std::int64_t rows = readstat_get_row_count(metadata);
  if (variables > kStaMaxVars) {
    return Abort(context, StaError::kUnsupportedContent, "more than " + std::to_string(kStaMaxVars) + " variables");
  }
  if (rows > kStaMaxCases) {
    return Abort(context, StaError::kUnsupportedContent, "more than " + std::to_string(kStaMaxCases) + " cases");
  }
  if (const char* label = readstat_get_file_label(metadata); label != nullptr) context.dataset->fileLabel = label;
  if (context.stata) {
    // 129 bytes from format 118 on, 33 from 110 on, 9 before.
    const int version = readstat_get_file_format_version(metadata);
    // For example, version 117 gives 33 bytes, 118 gives 129, and 108 gives 9.
    context.labelSetNameBytes = version >= 118 ? 129 : version >= 110 ? 33 : 9;
  }
  // Recorded for SPSS files too; ReadReadStatFile sets it back to 0 for anything but a Stata file.
  context.dataset->stataVersion = readstat_get_file_format_version(metadata);
  // A compression value not listed leaves the dataset's default in place.
  switch (readstat_get_compression(metadata)) {
    case READSTAT_COMPRESS_NONE:
      context.dataset->savCompression = SavCompression::None;
      break;
    case READSTAT_COMPRESS_ROWS:
      context.dataset->savCompression = SavCompression::Rows;
      break;
    case READSTAT_COMPRESS_BINARY:
      context.dataset->savCompression = SavCompression::Binary;
      break;
  }
  // A damaged header may claim any count; reserve no more than the file could hold.
  context.dataset->columns.reserve(std::size_t(std::clamp<std::int64_t>(variables, 0, context.sizeOfFile)));
  return READSTAT_HANDLER_OK;
}

// Builds one Column per variable. The index must equal the number of columns so far, so variables
// must arrive as 0, 1, 2 and so on; that keeps columns[i] and labelSetOfColumn[i] describing the
// same variable.
int OnVariable(int index, readstat_variable_t* variable, const char* labelSet, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  std::vector<Column>& columns = context.dataset->columns;
  if (index < 0 || std::size_t(index) != columns.size()) {
    return Abort(context, StaError::kCorrupt, "variable " + std::to_string(index) + " out of order");
  }
  // Checked again here because the header's count, checked in OnMetadata, may be lower than the
  // variables the file actually lists.
  if (columns.size() >= std::size_t(kStaMaxVars)) {
    return Abort(context, StaError::kUnsupportedContent, "more than " + std::to_string(kStaMaxVars) + " variables");
  }
  Column column;
  const char* name = readstat_variable_get_name(variable);
  column.name = name != nullptr ? name : "";
  const bool text = readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_STRING;
  column.kind = text ? ColumnKind::Text : ColumnKind::Number;
  ColumnMeta& meta = column.meta;
  if (const char* label = readstat_variable_get_label(variable); label != nullptr) meta.label = label;
  if (const char* format = readstat_variable_get_format(variable); format != nullptr) meta.format = format;
  // A negative display width is stored as 0, which the writer treats as unset.
  meta.displayWidth = std::max(0, readstat_variable_get_display_width(variable));
  meta.decimals = DecimalsOfFormat(meta.format);
  meta.measure = readstat_variable_get_measure(variable);
  meta.alignment = readstat_variable_get_alignment(variable);
  if (text) {
    // Capped at 1,048,576 before the conversion to int.
    meta.storageWidth = int(std::min<std::size_t>(readstat_variable_get_storage_width(variable), 1 << 20));
    // SPSS stores texts in blocks of 8 bytes; its print format "A17" keeps the width the user set.
    if (const int width = TextWidthOfSpssFormat(meta.format); width > 0 && width < meta.storageWidth)
      meta.storageWidth = width;
  } else {
    meta.numberStorage = StorageOfType(readstat_variable_get_type(variable));
  }
  // A range whose ends are equal becomes a single missing value. A true range fills missingRange,
  // and a later range replaces an earlier one. For text, only the low end is kept.
  const int ranges = readstat_variable_get_missing_ranges_count(variable);
  for (int i = 0; i < ranges; ++i) {
    const readstat_value_t low = readstat_variable_get_missing_range_lo(variable, i);
    const readstat_value_t high = readstat_variable_get_missing_range_hi(variable, i);
    if (text) {
      const char* value = readstat_string_value(low);
      meta.textMissingValues.emplace_back(value != nullptr ? value : "");
      continue;
    }
    const double lowValue = readstat_double_value(low);
    const double highValue = readstat_double_value(high);
    if (lowValue == highValue) meta.missingValues.push_back(lowValue);
    else meta.missingRange = std::make_pair(lowValue, highValue);
  }
  // Pushed right before the column, so both vectors keep the same length.
  context.labelSetOfColumn.push_back(LabelSetName(context, labelSet));
  columns.push_back(std::move(column));
  return READSTAT_HANDLER_OK;
}

// Stores one cell. Within a column, rows must arrive in increasing order. A skipped row is filled
// with kStaMissing, or with "" for text. Example: a number column holding 3 values that receives
// row 5 is padded to 5 entries, then grows to 6.
int OnValue(int row, readstat_variable_t* variable, readstat_value_t value, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  const int index = readstat_variable_get_index(variable);
  std::vector<Column>& columns = context.dataset->columns;
  if (index < 0 || std::size_t(index) >= columns.size() || row < 0) {
    return Abort(context, StaError::kCorrupt, "a value of an unknown variable");
  }
  Column& column = columns[std::size_t(index)];
  const std::size_t at = std::size_t(row);
  if (column.kind == ColumnKind::Text) {
    // Equal size is the expected next row; a larger size means this row was already stored.
    if (column.texts.size() > at) return Abort(context, StaError::kCorrupt, "cases out of order");
    column.texts.resize(at);
    // A value that is not text, in a text column, is stored as an empty text.
    const char* text = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING ? readstat_string_value(value)
                                                                                        : nullptr;
    column.texts.emplace_back(text != nullptr ? text : "");
    return READSTAT_HANDLER_OK;
  }
  if (column.numbers.size() > at) return Abort(context, StaError::kCorrupt, "cases out of order");
  column.numbers.resize(at, kStaMissing);
  // A value that is not numeric, or is system-missing, becomes kStaMissing.
  if (readstat_value_type_class(value) != READSTAT_TYPE_CLASS_NUMERIC || readstat_value_is_system_missing(value)) {
    column.numbers.push_back(kStaMissing);
  } else if (readstat_value_is_tagged_missing(value)) {
    column.numbers.push_back(kStaMissing);
    std::vector<char>& tags = column.meta.missingTags;
    // The tag vector grows only when a tag appears; rows before it get '\0', meaning no tag. Rows
    // past its end also count as untagged.
    tags.resize(at + 1, '\0');
    tags[at] = readstat_value_tag(value);
  } else {
    column.numbers.push_back(readstat_double_value(value));
  }
  return READSTAT_HANDLER_OK;
}

// Appends one label to the set named `set`, creating the set on first use. Labels of
// system-missing numbers are dropped.
int OnValueLabel(const char* set, readstat_value_t value, const char* label, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  LabelSet& labels = context.labelSets[LabelSetName(context, set)];
  const std::string text = label != nullptr ? label : "";
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* key = readstat_string_value(value);
    labels.texts.emplace_back(key != nullptr ? key : "", text);
  } else if (readstat_value_is_tagged_missing(value)) {
    labels.tags.emplace_back(readstat_value_tag(value), text);
  } else if (!readstat_value_is_system_missing(value)) {
    labels.numbers.emplace_back(readstat_double_value(value), text);
  }
  return READSTAT_HANDLER_OK;
}

// Keeps only the first message, which is the one reported if the parse fails.
void OnError(const char* message, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  if (message != nullptr && context.readstatMessage.empty()) context.readstatMessage = message;
}

// Whether the first bytes are those of the format: anything else is not a file of it at all,
// while a file that starts right and then fails to parse is damaged.
bool HasSignature(FileFormat format, const unsigned char* head, std::size_t size) {
  // "$FL2" opens a .sav file, and "$FL3" a compressed .zsav one.
  if (format == FileFormat::Sav) {
    return size >= 4 && (std::memcmp(head, "$FL2", 4) == 0 || std::memcmp(head, "$FL3", 4) == 0);
  }
  // The opening tag of Stata format 117 and later.
  if (size >= 11 && std::memcmp(head, "<stata_dta>", 11) == 0) return true;
  // Older Stata files carry no tag. They are recognised by their first byte, a format number from
  // 104 to 115, and a second byte of 1 or 2.
  return size >= 2 && head[0] >= 104 && head[0] <= 115 && (head[1] == 1 || head[1] == 2);
}

// Any error not listed here is reported as a damaged file.
StaError StatusOfReadError(readstat_error_t error) {
  switch (error) {
    case READSTAT_ERROR_MALLOC:
      return StaError::kOutOfMemory;
    case READSTAT_ERROR_OPEN:
      return StaError::kIo;
    case READSTAT_ERROR_UNSUPPORTED_FILE_FORMAT_VERSION:
      return StaError::kUnsupportedVersion;
    case READSTAT_ERROR_UNSUPPORTED_COMPRESSION:
    case READSTAT_ERROR_UNSUPPORTED_CHARSET:
    case READSTAT_ERROR_CONVERT:
    case READSTAT_ERROR_CONVERT_BAD_STRING:
    case READSTAT_ERROR_CONVERT_SHORT_STRING:
    case READSTAT_ERROR_CONVERT_LONG_STRING:
      return StaError::kUnsupportedContent;
    default:
      return StaError::kCorrupt;
  }
}

// Copies each set's labels into every column naming it, so columns that share a set each get their
// own copy. A named set with no labels read keeps its name in valueLabelSet but gets no labels.
void AttachLabels(ReadContext& context) {
  std::vector<Column>& columns = context.dataset->columns;
  for (std::size_t c = 0; c < columns.size() && c < context.labelSetOfColumn.size(); ++c) {
    const std::string& name = context.labelSetOfColumn[c];
    if (name.empty()) continue;
    ColumnMeta& meta = columns[c].meta;
    meta.valueLabelSet = name;
    const auto found = context.labelSets.find(name);
    if (found == context.labelSets.end()) continue;
    meta.valueLabels = found->second.numbers;
    meta.textValueLabels = found->second.texts;
    meta.taggedValueLabels = found->second.tags;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

struct WriteContext {
  // Owned by WriteReadStatFile for the duration of one write.
  AtomicFile* file = nullptr;
  // The first failure of the file itself, recorded by WriteBytes. WriteFailure reports it ahead of
  // ReadStat's error.
  StaError failure = StaError::kOk;
  std::string failureDetail;
  std::string readstatMessage;
};

// ReadStat's sink for file bytes. After one failure every later call returns -1 without touching
// the file. On success it reports all `size` bytes as written.
ssize_t WriteBytes(const void* data, std::size_t size, void* opaque) {
  WriteContext& context = *static_cast<WriteContext*>(opaque);
  if (context.failure != StaError::kOk) return -1;
  context.failure = context.file->Write(data, size, &context.failureDetail);
  return context.failure == StaError::kOk ? ssize_t(size) : -1;
}

// OnWriterError receives no context of its own (its second argument goes unused), so
// WriteReadStatFile points this at its message for the current thread and clears it on every
// return.
thread_local std::string* writerMessage = nullptr;
void OnWriterError(const char* message, void*) {
  if (writerMessage != nullptr && message != nullptr && writerMessage->empty()) *writerMessage = message;
}

// Stata files before format 118 hold text in a single-byte code page: ReadStat reads them as
// Windows-1252, and they are written back in it, so that every byte of such a file's texts comes
// back as it was (a Windows-1250 "ő", read as "õ", is the same byte again).
class OldStataText final {
 public:
  // The descriptor is -1 both when inactive and when iconv_open fails; WriteReadStatFile refuses
  // to write in the second case.
  explicit OldStataText(bool active) : cd_(active ? ::iconv_open("WINDOWS-1252", "UTF-8") : iconv_t(-1)) {}
  ~OldStataText() {
    if (cd_ != iconv_t(-1)) ::iconv_close(cd_);
  }
  OldStataText(const OldStataText&) = delete;
  OldStataText& operator=(const OldStataText&) = delete;

  bool Active() const { return cd_ != iconv_t(-1); }

  // The text as the file holds it; false when a character has no place in the code page.
  bool Encode(const std::string& text, std::string& out) {
    if (!Active()) {
      out = text;
      return true;
    }
    out.assign(text.size(), '\0');  // never longer than its UTF-8
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Fails on any character Windows-1252 lacks, e.g. "ő" (U+0151), which reports EILSEQ.
    if (::iconv(cd_, &in, &inLeft, &to, &outLeft) == std::size_t(-1)) return false;
    // outLeft counts the unused bytes. "héllo" is 6 bytes in UTF-8 and 5 in Windows-1252, so
    // outLeft is 1 and out shrinks to 5.
    out.resize(out.size() - outLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

// Lets unique_ptr free the writer on every return path.
struct WriterDeleter {
  void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
};

// The errors ReadStat gives for a variable name. They are reported as kBadName, and NameFits uses
// them to tell a refused name from any other failure.
bool IsNameError(readstat_error_t error) {
  switch (error) {
    case READSTAT_ERROR_NAME_BEGINS_WITH_ILLEGAL_CHARACTER:
    case READSTAT_ERROR_NAME_CONTAINS_ILLEGAL_CHARACTER:
    case READSTAT_ERROR_NAME_IS_RESERVED_WORD:
    case READSTAT_ERROR_NAME_IS_TOO_LONG:
    case READSTAT_ERROR_NAME_IS_ZERO_LENGTH:
      return true;
    default:
      return false;
  }
}

// The storage a Stata column can keep: its own kind when every value fits it, else double.
readstat_type_t StataTypeFor(const Column& column) {
  // The bounds, low and high, that every non-missing value must fall within, inclusive, for the
  // column to keep its integer type.
  struct Range {
    readstat_type_t type;
    double low, high;
  };
  // Replaced in every integer case. The Float and Double cases return directly.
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
        // Every value must come back unchanged through float and stay within ±1.701e38. Example:
        // 0.5 keeps FLOAT, while 0.1 changes in float and forces DOUBLE. NaNs are skipped, since
        // they are written as missing.
        if (!std::isnan(value) && (double(float(value)) != value || std::fabs(value) > 1.701e38)) {
          return READSTAT_TYPE_DOUBLE;
        }
      }
      return READSTAT_TYPE_FLOAT;
    case NumberStorage::Double:
      return READSTAT_TYPE_DOUBLE;
  }
  // Example for an Int8 column: values 3, -5 and 100 keep INT8, while a value of 101 or 2.5 forces
  // DOUBLE.
  for (const double value : column.numbers) {
    if (!std::isnan(value) && (value != std::trunc(value) || value < range.low || value > range.high)) {
      return READSTAT_TYPE_DOUBLE;
    }
  }
  return range.type;
}

// Casts to unsigned char so that bytes of 0x80 and up are caught whether or not char is signed. An
// empty text counts as ASCII.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The version a Stata file is written in: the one it came in, and for a new file 115, which
// Stata 12 and later, haven and foreign::read.dta all open, unless it holds what 115 cannot
// (text beyond ASCII or longer than 244 bytes), then 118.
int StataVersionFor(const Dataset& dataset) {
  // A file read from Stata keeps its version even if its content no longer fits it; CheckDataset
  // then judges the content against that version.
  if (dataset.stataVersion != 0) return dataset.stataVersion;
  bool fits = IsAscii(dataset.fileLabel);
  for (const Column& column : dataset.columns) {
    const ColumnMeta& meta = column.meta;
    fits = fits && IsAscii(column.name) && IsAscii(meta.label);
    for (const auto& [value, label] : meta.valueLabels) fits = fits && IsAscii(label);
    for (const auto& [tag, label] : meta.taggedValueLabels) fits = fits && IsAscii(label);
    // Text cells must fit format 115's 244-byte limit as well as be ASCII.
    for (const std::string& text : column.texts) fits = fits && text.size() <= 244 && IsAscii(text);
    // Stops at the first column that does not fit, since a single one is enough to need 118.
    if (!fits) return 118;
  }
  return 115;
}

// A Stata text beyond this many bytes is a strL, which this library does not write.
constexpr std::size_t kStataMaxText = 2045;

// Compares all three label lists in order, so the same labels in another order count as different.
bool SameLabels(const ColumnMeta& a, const ColumnMeta& b) {
  return a.valueLabels == b.valueLabels && a.textValueLabels == b.textValueLabels &&
         a.taggedValueLabels == b.taggedValueLabels;
}

// Only for a column with decimals. The width is at least 8; for example, displayWidth 5 and 2
// decimals give "F8.2" for SPSS and "%8.2f" for Stata. Without decimals it gives "", and no format
// is set.
std::string DefaultFormat(FileFormat format, const ColumnMeta& meta) {
  if (meta.decimals <= 0) return "";
  const int width = std::max(meta.displayWidth, 8);
  if (format == FileFormat::Sav) return "F" + std::to_string(width) + "." + std::to_string(meta.decimals);
  return "%" + std::to_string(width) + "." + std::to_string(meta.decimals) + "f";
}

// A format written by the other package would make this one refuse the file.
std::string FormatFor(FileFormat format, const ColumnMeta& meta) {
  // Stata formats start with '%'. An SPSS format such as "F8.2" bound for a Stata file, or a Stata
  // format bound for SPSS, is replaced by the default.
  if (meta.format.empty()) return DefaultFormat(format, meta);
  const bool stataFormat = meta.format[0] == '%';
  return stataFormat == (format == FileFormat::Dta) ? meta.format : DefaultFormat(format, meta);
}

// Returns the first problem it meets, with a sentence in `detail`. It checks, in order: the
// dataset's shape, the file label, then each column's name and its values for the target format.
StaError CheckDataset(const Dataset& dataset, FileFormat format, int stataVersion, std::string* detail) {
  if (const StaError status = CheckShape(dataset, "a data file needs a variable", detail);
      status != StaError::kOk) {
    return status;
  }
  // Byte limits on the file label: 64 for SPSS, 80 for Stata.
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
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx); "ár" is 3 bytes but 2
    // characters.
    for (const char c : column.name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const std::size_t stataNameBytes = stataVersion >= 118 ? 128 : 32;
    // A Stata name may have at most 32 characters, and at most 128 bytes from format 118 on (32
    // before). An SPSS name may have at most 64 bytes.
    if ((stata && (characters > 32 || column.name.size() > stataNameBytes)) || (!stata && column.name.size() > 64)) {
      return Fail(StaError::kBadName, detail,
                  "the name \"" + column.name + "\" is longer than a " + FormatName(format) + " file holds");
    }
    const bool number = column.kind == ColumnKind::Number;
    if (number && !stata) {
      // SPSS keeps the lowest and the highest double for missing values and their ranges.
      for (const double value : column.numbers) {
        // fabs catches both the largest and the lowest double with one comparison.
        if (std::fabs(value) == std::numeric_limits<double>::max()) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " holds the largest double, which SPSS reads as missing");
        }
      }
    }
    // Text columns of an SPSS file need no further checks here.
    if (!stata) continue;
    if (number) {
      for (const double value : column.numbers) {
        if (std::isinf(value)) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " holds an infinite value, which a Stata file cannot");
        }
      }
      for (const auto& [value, label] : column.meta.valueLabels) {
        // Stata label sets are written as int32 values, so labelled values must be whole and
        // within ±2147483620, the bounds StataTypeFor uses for INT32. A NaN fails too, since NaN
        // never equals its trunc.
        if (value != std::trunc(value) || std::fabs(value) > 2147483620.0) {
          return Fail(StaError::kUnsupportedContent, detail,
                      "column " + column.name + " labels a value that is not a whole number, which Stata cannot");
        }
      }
    } else {
      // The longest text a Stata column may hold: 2045 bytes from format 117 on, 244 before.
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

// A sink that accepts every byte, so NameFits can run a trial write that produces nothing.
ssize_t DiscardBytes(const void*, std::size_t size, void*) { return ssize_t(size); }

// Runs a one-variable trial write with only this name, just far enough for ReadStat to check
// names. If the writer cannot be created, or the trial fails for any reason other than the name,
// the name is taken to fit.
bool NameFits(FileFormat format, int stataVersion, const std::string& name) {
  std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
  if (!writer) return true;
  readstat_set_data_writer(writer.get(), DiscardBytes);
  // The version goes in as a byte, e.g. 118.
  if (format == FileFormat::Dta) readstat_writer_set_file_format_version(writer.get(), std::uint8_t(stataVersion));
  readstat_add_variable(writer.get(), name.c_str(), READSTAT_TYPE_DOUBLE, 0);
  // The names are checked when the first row begins.
  readstat_error_t error = format == FileFormat::Dta ? readstat_begin_writing_dta(writer.get(), nullptr, 1)
                                                     : readstat_begin_writing_sav(writer.get(), nullptr, 1);
  if (error == READSTAT_OK) error = readstat_begin_row(writer.get());
  return !IsNameError(error);
}

// The first of the dataset's names that ReadStat refuses when given it alone, told as a sentence;
// empty when it takes each.
std::string UnfitName(FileFormat format, int stataVersion, const Dataset& dataset) {
  for (const Column& column : dataset.columns) {
    if (!NameFits(format, stataVersion, column.name)) {
      return "the name \"" + column.name + "\" cannot stand in a " + FormatName(format) + " file";
    }
  }
  return "";
}

// Reports a failure in this order: a failure of the file itself recorded by WriteBytes, then
// ReadStat's message (or the text for its error code). `where` prefixes the message, e.g. "column
// age, case 3: …", except for memory and write errors.
StaError WriteFailure(readstat_error_t error, const WriteContext& context, const std::string& where,
                      std::string* detail) {
  if (context.failure != StaError::kOk) return Fail(context.failure, detail, context.failureDetail);
  const std::string message = context.readstatMessage.empty() ? readstat_error_message(error) : context.readstatMessage;
  if (error == READSTAT_ERROR_MALLOC) return Fail(StaError::kOutOfMemory, detail, message);
  if (error == READSTAT_ERROR_WRITE) return Fail(StaError::kIo, detail, message);
  return Fail(IsNameError(error) ? StaError::kBadName : StaError::kUnsupportedContent, detail,
              where.empty() ? message : where + ": " + message);
}

// `value == 0` holds for both +0 and -0; signbit tells them apart.
bool HasNegativeZero(const Dataset& dataset) {
  for (const Column& column : dataset.columns) {
    for (const double value : column.numbers) {
      if (value == 0 && std::signbit(value)) return true;
    }
  }
  return false;
}

readstat_compress_t SavCompressionFor(const std::string& path, const Dataset& dataset) {
  // SPSS's compression stores small whole numbers as one byte and so turns -0 into 0.
  if (dataset.savCompression == SavCompression::None || HasNegativeZero(dataset)) return READSTAT_COMPRESS_NONE;
  // A path IsZsavPath accepts gets binary compression, and any other path gets row compression.
  return IsZsavPath(path) ? READSTAT_COMPRESS_BINARY : READSTAT_COMPRESS_ROWS;
}

}  // namespace

// Runs the same checks as WriteReadStatFile, with the Stata version it would choose, without
// opening any file.
StaError CheckReadStatWritable(FileFormat format, const Dataset& dataset, std::string* detail) {
  if (format != FileFormat::Sav && format != FileFormat::Dta) {
    return Fail(StaError::kBadArgument, detail, "not a ReadStat format");
  }
  return CheckDataset(dataset, format, format == FileFormat::Dta ? StataVersionFor(dataset) : 0, detail);
}

// Opens and checks the file's first bytes, parses it through the callbacks into a fresh Dataset,
// evens out the column lengths and attaches the labels. `dataset` is replaced only at the very
// end, so on any failure the caller's dataset stays as it was.
StaError ReadReadStatFile(const std::string& path, FileFormat format, Dataset& dataset, std::string* detail,
                          FileIdentity* identity) {
  if (format != FileFormat::Sav && format != FileFormat::Dta) {
    return Fail(StaError::kBadArgument, detail, "not a ReadStat format");
  }
  // Opened here first so that a missing or forbidden file is told apart from a damaged one.
  const int fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not block
  if (fd < 0) return FailErrno(errno, detail, path);
  struct stat st {};
  unsigned char head[16] = {};
  ssize_t got = -1;
  // If fstat fails, the read goes on with `st` zeroed, so sizeOfFile is 0 and OnMetadata reserves
  // nothing.
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(StaError::kNotDataFile, detail, path + " is not a regular file");
  }
  // Retries when interrupted by a signal. A file shorter than 16 bytes yields fewer bytes, and
  // HasSignature checks the count it is given.
  do got = ::pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got < 0) return Fail(StaError::kIo, detail, "cannot read " + path);
  if (!HasSignature(format, head, std::size_t(got))) {
    return Fail(StaError::kNotDataFile, detail, std::string("not an ") + FormatName(format) + " data file");
  }

  try {
    Dataset result;
    // The only field carried over from the caller's dataset.
    result.csvDialect = dataset.csvDialect;
    ReadContext context;
    context.dataset = &result;
    context.sizeOfFile = st.st_size;
    context.stata = format == FileFormat::Dta;
    // The parser is freed on every return, including when bad_alloc is thrown.
    std::unique_ptr<readstat_parser_t, void (*)(readstat_parser_t*)> parser(readstat_parser_init(),
                                                                             readstat_parser_free);
    if (!parser) return Fail(StaError::kOutOfMemory, detail, "no memory for the reader");
    readstat_set_metadata_handler(parser.get(), OnMetadata);
    readstat_set_variable_handler(parser.get(), OnVariable);
    readstat_set_value_handler(parser.get(), OnValue);
    readstat_set_value_label_handler(parser.get(), OnValueLabel);
    readstat_set_error_handler(parser.get(), OnError);
    BufferedInput input;
    input.Attach(parser.get());
    const readstat_error_t error = format == FileFormat::Sav ? readstat_parse_sav(parser.get(), path.c_str(), &context)
                                                             : readstat_parse_dta(parser.get(), path.c_str(), &context);
    // A callback's own failure is reported ahead of the error code ReadStat returns for the abort.
    if (context.failure != StaError::kOk) return Fail(context.failure, detail, context.failureDetail);
    // When the input layer recorded why opening failed, its status and detail replace ReadStat's
    // generic open error.
    if (error == READSTAT_ERROR_OPEN && input.OpenFailure() != StaError::kOk)
      return Fail(input.OpenFailure(), detail, input.OpenFailureDetail());
    if (error != READSTAT_OK) {
      return Fail(StatusOfReadError(error), detail,
                  context.readstatMessage.empty() ? readstat_error_message(error) : context.readstatMessage);
    }
    if (result.columns.empty()) return Fail(StaError::kNotDataFile, detail, "the file has no variables");
    std::size_t cases = 0;
    // The case count is the longest column. With columns of 10 and 8 values, the short one is
    // padded to 10.
    for (const Column& column : result.columns) {
      cases = std::max(cases, column.kind == ColumnKind::Number ? column.numbers.size() : column.texts.size());
    }
    if (cases > std::size_t(kStaMaxCases)) return Fail(StaError::kUnsupportedContent, detail, "too many cases");
    for (Column& column : result.columns) {  // a short last case reads as missing
      if (column.kind == ColumnKind::Number) column.numbers.resize(cases, kStaMissing);
      else column.texts.resize(cases);
      if (!column.meta.missingTags.empty()) column.meta.missingTags.resize(cases, '\0');
    }
    // caseCount is an int32; the check against kStaMaxCases comes first.
    result.caseCount = std::int32_t(cases);
    // Clears the fields that belong to the other format, so a later write does not reuse them.
    if (format != FileFormat::Dta) result.stataVersion = 0;
    if (format != FileFormat::Sav) result.savCompression = Dataset().savCompression;
    AttachLabels(context);
    if (identity != nullptr) {
      // Taken after a successful parse; a failure here fails the whole read.
      if (const StaError status = IdentityOfPath(path, *identity, detail); status != StaError::kOk) return status;
    }
    dataset = std::move(result);
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

// Chooses the Stata version, checks the dataset, and only then starts the file. It then declares
// label sets and variables, writes every row and commits. Any return before Commit leaves the
// AtomicFile uncommitted.
StaError WriteReadStatFile(const std::string& path, FileFormat format, const Dataset& dataset, std::string* detail,
                           FileIdentity* written) {
  if (format != FileFormat::Sav && format != FileFormat::Dta) {
    return Fail(StaError::kBadArgument, detail, "not a ReadStat format");
  }
  const bool stata = format == FileFormat::Dta;
  const int stataVersion = stata ? StataVersionFor(dataset) : 0;
  if (const StaError status = CheckDataset(dataset, format, stataVersion, detail); status != StaError::kOk)
    return status;
  // Conversion applies only to Stata formats before 118. SPSS files and format 118 and later take
  // the UTF-8 text as it is.
  OldStataText encoding(stata && stataVersion < 118);
  if (stata && stataVersion < 118 && !encoding.Active())
    return Fail(StaError::kInternal, detail, "the system cannot convert text to Windows-1252");
  // Every text goes into the file through this; fails for a text the file's code page lacks.
  std::string encodeFailure;
  // A failed conversion does not stop the write at once: the first message is kept, and it is
  // checked after the variables are declared and after each text cell.
  const auto fileText = [&](const std::string& utf8) {
    std::string out;
    if (!encoding.Encode(utf8, out) && encodeFailure.empty()) {
      encodeFailure = "the text \"" + utf8 + "\" has a character that a Stata file of format " +
                      std::to_string(stataVersion) + " cannot hold";
    }
    return out;
  };

  AtomicFile file;
  if (const StaError status = file.Begin(path, detail); status != StaError::kOk) return status;
  WriteContext context;
  context.file = &file;
  // Set before any writer call so that OnWriterError has somewhere to write. ClearMessage resets
  // it on every return path.
  writerMessage = &context.readstatMessage;
  struct ClearMessage {
    ~ClearMessage() { writerMessage = nullptr; }
  } clearMessage;

  std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
  if (!writer) return Fail(StaError::kOutOfMemory, detail, "no memory for the writer");
  readstat_set_data_writer(writer.get(), WriteBytes);
  readstat_writer_set_error_handler(writer.get(), OnWriterError);
  if (!dataset.fileLabel.empty()) readstat_writer_set_file_label(writer.get(), fileText(dataset.fileLabel).c_str());
  if (stata) readstat_writer_set_file_format_version(writer.get(), std::uint8_t(stataVersion));
  else readstat_writer_set_compression(writer.get(), SavCompressionFor(path, dataset));

  // Label sets: columns that shared one set and still carry the same labels share it again.
  std::vector<readstat_label_set_t*> labelSetOfColumn(dataset.columns.size(), nullptr);
  std::map<std::string, std::size_t> firstColumnOfSet;
  int generated = 0;
  // Example: columns a and b both name the set "sex" with equal labels, so b reuses a's set.
  // Column c names "sex" with other labels, so it gets a new set under the first free "labelsN".
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& column = dataset.columns[c];
    const ColumnMeta& meta = column.meta;
    const bool text = column.kind == ColumnKind::Text;
    const bool hasLabels = text ? !meta.textValueLabels.empty()
                                : !meta.valueLabels.empty() || (stata && !meta.taggedValueLabels.empty());
    // Stata text columns get no label set, while SPSS text columns with text labels do.
    if (!hasLabels || (text && stata)) continue;
    if (!meta.valueLabelSet.empty()) {
      const auto found = firstColumnOfSet.find(meta.valueLabelSet);
      if (found != firstColumnOfSet.end() && dataset.columns[found->second].kind == column.kind &&
          SameLabels(dataset.columns[found->second].meta, meta)) {
        labelSetOfColumn[c] = labelSetOfColumn[found->second];
        continue;
      }
    }
    std::string name = meta.valueLabelSet;
    // An empty name, or one already used, is replaced by "labels0", "labels1" and so on, skipping
    // any name already taken.
    if (name.empty() || firstColumnOfSet.count(name) != 0) {
      do name = "labels" + std::to_string(generated++);
      while (firstColumnOfSet.count(name) != 0);
    }
    firstColumnOfSet.emplace(name, c);
    // Stata sets hold int32 values, which CheckDataset has already limited to whole numbers in
    // range; SPSS sets hold doubles.
    const readstat_type_t type = text ? READSTAT_TYPE_STRING : stata ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE;
    readstat_label_set_t* set = readstat_add_label_set(writer.get(), type, name.c_str());
    if (set == nullptr) return Fail(StaError::kOutOfMemory, detail, "no memory for value labels");
    for (const auto& [value, label] : meta.valueLabels) {
      if (stata) readstat_label_int32_value(set, std::int32_t(value), fileText(label).c_str());
      else readstat_label_double_value(set, value, label.c_str());
    }
    // Only SPSS text columns reach this loop (Stata text columns were skipped above), so these
    // labels need no conversion.
    for (const auto& [value, label] : meta.textValueLabels) readstat_label_string_value(set, value.c_str(), label.c_str());
    if (stata) {
      for (const auto& [tag, label] : meta.taggedValueLabels) {
        readstat_label_tagged_value(set, tag, fileText(label).c_str());
      }
    }
    labelSetOfColumn[c] = set;
  }

  std::vector<readstat_variable_t*> variables;
  std::vector<readstat_type_t> types;
  // Adds one ReadStat variable per column, in dataset order, so variables[c] and types[c] line up
  // with columns[c] when the rows are written.
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& column = dataset.columns[c];
    const ColumnMeta& meta = column.meta;
    readstat_type_t type = READSTAT_TYPE_DOUBLE;
    std::size_t width = 0;
    if (column.kind == ColumnKind::Text) {
      type = READSTAT_TYPE_STRING;
      // The width is the largest of storageWidth, 1 and the longest text in UTF-8 bytes. For
      // example, storageWidth 8 with a 12-byte text gives 12. The Windows-1252 form is never
      // longer, so it fits too.
      width = std::size_t(std::max(meta.storageWidth, 1));
      for (const std::string& text : column.texts) width = std::max(width, text.size());
    } else if (stata) {
      type = StataTypeFor(column);
    }
    readstat_variable_t* variable = readstat_add_variable(writer.get(), column.name.c_str(), type, width);
    if (variable == nullptr) return Fail(StaError::kOutOfMemory, detail, "no memory for a variable");
    if (!meta.label.empty()) readstat_variable_set_label(variable, fileText(meta.label).c_str());
    if (const std::string print = FormatFor(format, meta); !print.empty()) {
      readstat_variable_set_format(variable, print.c_str());
    }
    // A new column of numbers (a measurement) is on a scale unless it says otherwise.
    if (meta.measure > 0) {
      readstat_variable_set_measure(variable, readstat_measure_t(meta.measure));
    } else if (column.kind == ColumnKind::Number) {
      readstat_variable_set_measure(variable, READSTAT_MEASURE_SCALE);
    }
    if (meta.alignment > 0) readstat_variable_set_alignment(variable, readstat_alignment_t(meta.alignment));
    if (meta.displayWidth > 0) readstat_variable_set_display_width(variable, meta.displayWidth);
    if (labelSetOfColumn[c] != nullptr) readstat_variable_set_label_set(variable, labelSetOfColumn[c]);
    // Missing values and ranges are declared only for SPSS files.
    if (!stata) {
      readstat_error_t error = READSTAT_OK;
      if (column.kind == ColumnKind::Text) {
        for (const std::string& value : meta.textMissingValues) {
          // Stops adding values after the first error, which is then reported for this column.
          if (error == READSTAT_OK) error = readstat_variable_add_missing_string_value(variable, value.c_str());
        }
      } else {
        if (meta.missingRange) {
          error = readstat_variable_add_missing_double_range(variable, meta.missingRange->first, meta.missingRange->second);
        }
        for (const double value : meta.missingValues) {
          if (error == READSTAT_OK) error = readstat_variable_add_missing_double_value(variable, value);
        }
      }
      if (error != READSTAT_OK) return WriteFailure(error, context, "column " + column.name, detail);
    }
    variables.push_back(variable);
    types.push_back(type);
  }

  // A label or file label that could not be converted fails the write before any row is written.
  if (!encodeFailure.empty()) return Fail(StaError::kUnsupportedContent, detail, encodeFailure);
  const long rows = dataset.caseCount;
  if (rows == 0) {  // ReadStat checks names only when a row begins
    if (std::string unfit = UnfitName(format, stataVersion, dataset); !unfit.empty()) {
      return Fail(StaError::kBadName, detail, std::move(unfit));
    }
  }
  // The context is ReadStat's opaque pointer, so every byte goes through WriteBytes into the
  // AtomicFile.
  readstat_error_t error = stata ? readstat_begin_writing_dta(writer.get(), &context, rows)
                                 : readstat_begin_writing_sav(writer.get(), &context, rows);
  if (error != READSTAT_OK) {
    return WriteFailure(error, context, "", detail);
  }
  for (std::size_t row = 0; row < std::size_t(rows); ++row) {
    if ((error = readstat_begin_row(writer.get())) != READSTAT_OK) {
      // ReadStat checks the names all together; try each alone to name the one it refuses.
      if (IsNameError(error)) {
        if (const std::string unfit = UnfitName(format, stataVersion, dataset); !unfit.empty()) {
          // Cleared so that WriteFailure uses the text for the error code, with UnfitName's
          // sentence as the prefix.
          context.readstatMessage.clear();
          return WriteFailure(error, context, unfit, detail);
        }
      }
      return WriteFailure(error, context, "", detail);
    }
    for (std::size_t c = 0; c < variables.size(); ++c) {
      const Column& column = dataset.columns[c];
      readstat_variable_t* variable = variables[c];
      if (column.kind == ColumnKind::Text) {
        const std::string& value = column.texts[row];
        error = readstat_insert_string_value(writer.get(), variable,
                                             encoding.Active() ? fileText(value).c_str() : value.c_str());
        if (!encodeFailure.empty()) return Fail(StaError::kUnsupportedContent, detail, encodeFailure);
      } else if (const double value = column.numbers[row]; std::isnan(value)) {
        const std::vector<char>& tags = column.meta.missingTags;
        // In a Stata file a tag from 'a' to 'z' is written as that tagged missing value. Any other
        // tag, and every missing value in SPSS, is written as plain missing.
        const char tag = row < tags.size() ? tags[row] : '\0';
        error = stata && tag >= 'a' && tag <= 'z' ? readstat_insert_tagged_missing_value(writer.get(), variable, tag)
                                                  : readstat_insert_missing_value(writer.get(), variable);
      } else {
        // The casts keep every value exactly. StataTypeFor chose an integer type only when all
        // values are whole and within range, and FLOAT only when all of them come back unchanged
        // through float. SPSS columns are always DOUBLE.
        switch (types[c]) {
          case READSTAT_TYPE_INT8:
            error = readstat_insert_int8_value(writer.get(), variable, std::int8_t(value));
            break;
          case READSTAT_TYPE_INT16:
            error = readstat_insert_int16_value(writer.get(), variable, std::int16_t(value));
            break;
          case READSTAT_TYPE_INT32:
            error = readstat_insert_int32_value(writer.get(), variable, std::int32_t(value));
            break;
          case READSTAT_TYPE_FLOAT:
            error = readstat_insert_float_value(writer.get(), variable, float(value));
            break;
          default:
            error = readstat_insert_double_value(writer.get(), variable, value);
        }
      }
      if (error != READSTAT_OK) {
        return WriteFailure(error, context, "column " + column.name + ", case " + std::to_string(row + 1), detail);
      }
    }
    if ((error = readstat_end_row(writer.get())) != READSTAT_OK) return WriteFailure(error, context, "", detail);
  }
  if ((error = readstat_end_writing(writer.get())) != READSTAT_OK) return WriteFailure(error, context, "", detail);
  // Only after ReadStat has finished the file does Commit put it in place, and it reports the
  // identity of the file written.
  return file.Commit(detail, written);
}

}  // namespace meresszim::statfile
