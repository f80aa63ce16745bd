// Reading SPSS and Stata files: ReadStat's parser calls back with the file's metadata, each
// variable, each value and each value label, and the callbacks build the Dataset. See
// readstat_file.h.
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

#include "statfile/readstat_dta_records.h"
#include "statfile/readstat_input.h"
#include "statfile/readstat_rules.h"
#include "statfile/readstat_sav_records.h"

namespace meresszim::statfile {
namespace {

// Holds the labels of one named set, split by the kind of key. OnValueLabel fills it and
// AttachLabels copies it to each column that names the set.
struct LabelSet {
  std::vector<std::pair<double, std::string>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<char, std::string>> tags;
};

// Passed as the context to every ReadStat callback. labelSetOfColumn gets one entry per accepted
// variable, so it stays aligned with dataset->columns.
struct ReadContext {
  Dataset* dataset = nullptr;
  std::int64_t sizeOfFile = 0;
  std::vector<std::string> labelSetOfColumn;
  std::map<std::string, LabelSet> labelSets;
  StaError failure = StaError::kOk;
  std::string failureDetail;
  std::string readstatMessage;
  bool stata = false;
  std::size_t labelSetNameBytes = 0;  // the field a Stata file keeps a label set's name in
  std::vector<std::pair<int, std::string>> notes;  // with their numbers
  // -1 means the file named no weight variable.
  int weightColumn = -1;
};

// A label set's name as ReadStat hands it over: a Stata file keeps it in a field of fixed size
// that a damaged file need not end with a NUL, so it is read no further than the field.
std::string LabelSetName(const ReadContext& context, const char* name) {
  // A null name becomes empty, which AttachLabels reads as "no label set".
  if (name == nullptr) return {};
  if (context.labelSetNameBytes == 0) return name;
  return std::string(name, ::strnlen(name, context.labelSetNameBytes));
}

// The abort code makes ReadStat stop parsing. ReadReadStatFile then reports the failure recorded
// here ahead of ReadStat's own error code.
int Abort(ReadContext& context, StaError failure, std::string detail) {
  context.failure = failure;
  context.failureDetail = std::move(detail);
  return READSTAT_HANDLER_ABORT;
}

int OnMetadata(readstat_metadata_t* metadata, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  const std::int64_t variables = readstat_get_var_count(metadata);
  const std::int64_t rows = readstat_get_row_count(metadata);
  // The header's counts are checked before anything is reserved for them.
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
    context.labelSetNameBytes = version >= 118 ? 129 : version >= 110 ? 33 : 9;
  }
  // Recorded for SPSS files too. ReadReadStatFile sets it back to 0 for any format but Dta.
  context.dataset->stataVersion = readstat_get_file_format_version(metadata);
  // Any other compression value leaves the Dataset's default in place. For Stata files the default
  // is restored later anyway.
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

int OnVariable(int index, readstat_variable_t* variable, const char* labelSet, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  std::vector<Column>& columns = context.dataset->columns;
  // Variables must arrive as 0, 1, 2 and so on. Each index then equals its column's position,
  // which OnValue and AttachLabels rely on.
  if (index < 0 || std::size_t(index) != columns.size()) {
    return Abort(context, StaError::kCorrupt, "variable " + std::to_string(index) + " out of order");
  }
  // Checked again here because the metadata count may be lower than the number of variables
  // actually delivered.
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
  // A negative display width is stored as 0.
  meta.displayWidth = std::max(0, readstat_variable_get_display_width(variable));
  meta.decimals = DecimalsOfFormat(meta.format);
  meta.measure = readstat_variable_get_measure(variable);
  meta.alignment = readstat_variable_get_alignment(variable);
  if (text) {
    // Capped at 1 << 20 so the value fits in an int. For example, a Stata str10 reported as 11
    // becomes 10, and an SPSS A17 stored in 24 bytes becomes 17.
    meta.storageWidth = int(std::min<std::size_t>(readstat_variable_get_storage_width(variable), 1 << 20));
    // ReadStat counts a Stata strN as N + 1 bytes (room for a NUL); the file's type is strN.
    if (context.stata && meta.storageWidth > 1) --meta.storageWidth;
    // SPSS stores texts in blocks of 8 bytes; its print format "A17" keeps the width the user set.
    if (const int width = TextWidthOfSpssFormat(meta.format); width > 0 && width < meta.storageWidth)
      meta.storageWidth = width;
  } else {
    meta.numberStorage = StorageOfType(readstat_variable_get_type(variable));
  }
  // A range whose ends are equal is a single missing value. Unequal ends make the range, and a
  // later range replaces an earlier one. For text only the low end is kept.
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
  // Pushed in the same step as the column, so the two vectors stay the same length.
  context.labelSetOfColumn.push_back(LabelSetName(context, labelSet));
  columns.push_back(std::move(column));
  return READSTAT_HANDLER_OK;
}

int OnValue(int row, readstat_variable_t* variable, readstat_value_t value, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  const int index = readstat_variable_get_index(variable);
  std::vector<Column>& columns = context.dataset->columns;
  if (index < 0 || std::size_t(index) >= columns.size() || row < 0) {
    return Abort(context, StaError::kCorrupt, "a value of an unknown variable");
  }
  Column& column = columns[std::size_t(index)];
  const std::size_t at = std::size_t(row);
  // Cases must arrive in rising order for each column. Skipped rows are filled with empty text or
  // missing. For example, values at rows 0 and 3 give [v0, missing, missing, v3].
  if (column.kind == ColumnKind::Text) {
    // This catches both a row that arrives again and a row that arrives after a later one.
    if (column.texts.size() > at) return Abort(context, StaError::kCorrupt, "cases out of order");
    column.texts.resize(at);
    // A non-text value in a text column is read as an empty text.
    const char* text = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING ? readstat_string_value(value)
                                                                                        : nullptr;
    column.texts.emplace_back(text != nullptr ? text : "");
    return READSTAT_HANDLER_OK;
  }
  if (column.numbers.size() > at) return Abort(context, StaError::kCorrupt, "cases out of order");
  column.numbers.resize(at, kStaMissing);
  // System-missing values, and values that are not numeric, become kStaMissing.
  if (readstat_value_type_class(value) != READSTAT_TYPE_CLASS_NUMERIC || readstat_value_is_system_missing(value)) {
    column.numbers.push_back(kStaMissing);
  } else if (readstat_value_is_tagged_missing(value)) {
    column.numbers.push_back(kStaMissing);
    // missingTags grows only once a tagged value appears, with '\0' for untagged rows. For
    // example, a first tag 'a' at row 5 gives six entries, with tags[5] = 'a'.
    std::vector<char>& tags = column.meta.missingTags;
    tags.resize(at + 1, '\0');
    tags[at] = readstat_value_tag(value);
  } else {
    column.numbers.push_back(readstat_double_value(value));
  }
  return READSTAT_HANDLER_OK;
}

int OnValueLabel(const char* set, readstat_value_t value, const char* label, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  // Labels are gathered by set name and matched to columns only after the parse, in AttachLabels.
  // A system-missing key is dropped.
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

int OnNote(int index, const char* note, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  // Stata's note 0 holds the number of notes, which a rewrite writes anew.
  if (context.stata && index == 0) return READSTAT_HANDLER_OK;
  // Each note's number is kept so the notes can be put in numbered order after the parse.
  context.notes.emplace_back(index, note != nullptr ? note : "");
  return READSTAT_HANDLER_OK;
}

int OnWeight(readstat_variable_t* variable, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  // Only the index is kept here. ReadReadStatFile checks it against the column count before
  // marking the column.
  context.weightColumn = readstat_variable_get_index(variable);
  return READSTAT_HANDLER_OK;
}

void OnError(const char* message, void* opaque) {
  ReadContext& context = *static_cast<ReadContext*>(opaque);
  // Only the first message is kept, as the one closest to the cause.
  if (message != nullptr && context.readstatMessage.empty()) context.readstatMessage = message;
}

// Whether the first bytes are those of the format: anything else is not a file of it at all,
// while a file that starts right and then fails to parse is damaged.
bool HasSignature(FileFormat format, const unsigned char* head, std::size_t size) {
  if (format == FileFormat::Sav) {
    // An SPSS file must start with "$FL2" or "$FL3".
    return size >= 4 && (std::memcmp(head, "$FL2", 4) == 0 || std::memcmp(head, "$FL3", 4) == 0);
  }
  if (size >= 11 && std::memcmp(head, "<stata_dta>", 11) == 0) return true;
  // A Stata file either starts with the "<stata_dta>" tag, or has a first byte from 104 to 115 and
  // a second byte of 1 or 2.
  return size >= 2 && head[0] >= 104 && head[0] <= 115 && (head[1] == 1 || head[1] == 2);
}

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
    // Every error not listed above is reported as a damaged file.
    default:
      return StaError::kCorrupt;
  }
}

void AttachLabels(ReadContext& context) {
  std::vector<Column>& columns = context.dataset->columns;
  // The loop is bounded by both sizes, so a parse that stopped partway cannot index past either
  // vector.
  for (std::size_t c = 0; c < columns.size() && c < context.labelSetOfColumn.size(); ++c) {
    const std::string& name = context.labelSetOfColumn[c];
    if (name.empty()) continue;
    ColumnMeta& meta = columns[c].meta;
    // A column keeps the name of its set even when the file gave that set no labels.
    meta.valueLabelSet = name;
    const auto found = context.labelSets.find(name);
    if (found == context.labelSets.end()) continue;
    meta.valueLabels = found->second.numbers;
    meta.textValueLabels = found->second.texts;
    meta.taggedValueLabels = found->second.tags;
  }
}

// Stata's notes are handed over as the file holds them; a file before format 118 holds them in
// Windows-1252, as ReadStat reads its other texts. A note that is no such text stays as it is.
void NotesToUtf8(std::vector<std::string>& notes) {
  // If iconv cannot convert from Windows-1252, every note stays as read.
  const iconv_t cd = ::iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == iconv_t(-1)) return;
  for (std::string& note : notes) {
    // One Windows-1252 byte becomes at most three UTF-8 bytes, for example 0x80 (€), so the output
    // cannot run out of room.
    std::string out(note.size() * 3, '\0');
    char* in = note.data();
    std::size_t inLeft = note.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A note that fails to convert keeps its original bytes.
    if (::iconv(cd, &in, &inLeft, &to, &outLeft) == std::size_t(-1)) continue;
    out.resize(out.size() - outLeft);
    note = std::move(out);
  }
  ::iconv_close(cd);
}

// Reads of the open file `fd` for the scans of what ReadStat's reader does not tell.
ReadAt ReadAtFd(int fd) {
  // Captures fd by value, so it must only be called before ReadReadStatFile closes fd. pread
  // leaves the file offset alone. A read that fails or reaches end of file before all bytes arrive
  // returns false.
  return [fd](std::int64_t offset, void* out, std::size_t bytes) {
    auto* to = static_cast<char*>(out);
    while (bytes > 0) {
      const ssize_t got = ::pread(fd, to, bytes, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      offset += got;
      bytes -= std::size_t(got);
    }
    return true;
  };
}

StaError ApplySavDictionary(const SavDictionaryInfo& info, Dataset& dataset, std::string* detail) {
  // The unkept list is always taken. The other changes apply only when the scan found exactly as
  // many columns as ReadStat did.
  dataset.unkept = info.unkept;
  if (info.columns.size() != dataset.columns.size()) return StaError::kOk;
  for (std::size_t c = 0; c < info.columns.size(); ++c) {
    const int cut = info.columns[c].cutLength;
    if (cut <= 0) continue;
    const Column& column = dataset.columns[c];
    for (const std::string& text : column.texts) {
      // A text exactly cutLength bytes long cannot be told apart from a longer one that was cut,
      // so the whole read is refused rather than keeping a text that may be one byte short.
      if (text.size() == std::size_t(cut)) {
        return Fail(StaError::kUnsupportedContent, detail,
                    "column " + column.name + " holds a text of " + std::to_string(cut) +
                        " bytes, which may be one of " + std::to_string(info.columns[c].textWidth) +
                        " bytes that ReadStat's reader cut by one");
      }
    }
  }
  // Runs only after every column has passed the check above. For example, a textWidth of 300 sets
  // the format to "A300".
  for (std::size_t c = 0; c < info.columns.size(); ++c) {
    ColumnMeta& meta = dataset.columns[c].meta;
    if (info.columns[c].alignment > 0) meta.alignment = info.columns[c].alignment;
    if (const int width = info.columns[c].textWidth; width > 0) {
      meta.storageWidth = width;
      meta.format = "A" + std::to_string(width);
    }
  }
  return StaError::kOk;
}

}  // namespace

StaError ReadReadStatFile(const std::string& path, FileFormat format, Dataset& dataset, std::string* detail,
                          FileIdentity* identity) {
  if (format != FileFormat::Sav && format != FileFormat::Dta) {
    return Fail(StaError::kBadArgument, detail, "not a ReadStat format");
  }
  // Opened here first so that a missing or forbidden file is told apart from a damaged one.
  const int fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must not block
  // A failed open is reported from errno, so a missing or forbidden file is not taken for a
  // damaged one.
  if (fd < 0) return FailErrno(errno, detail, path);
  struct stat st {};
  unsigned char head[16] = {};
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(StaError::kNotDataFile, detail, path + " is not a regular file");
  }
  // Reads at most 16 bytes. For a shorter file `got` is smaller, and HasSignature checks each
  // length before comparing.
  do got = ::pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    ::close(fd);
    return Fail(StaError::kIo, detail, "cannot read " + path);
  }
  if (!HasSignature(format, head, std::size_t(got))) {
    ::close(fd);
    return Fail(StaError::kNotDataFile, detail, std::string("not an ") + FormatName(format) + " data file");
  }
  // Both scans use this descriptor before it is closed. ReadStat then opens `path` again through
  // BufferedInput.
  SavDictionaryInfo savInfo;
  std::vector<StaUnkeptContent> characteristics;
  if (format == FileFormat::Sav) {
    const StaError scanned = ScanSavDictionary(ReadAtFd(fd), st.st_size, savInfo, detail);
    ::close(fd);
    if (scanned != StaError::kOk) return scanned;
  } else {
    ScanDtaCharacteristics(ReadAtFd(fd), st.st_size, characteristics);
    ::close(fd);
  }

  try {
    // Everything is built into `result` and moved into `dataset` only on success, so every failure
    // leaves `dataset` as it was. Only csvDialect carries over from it.
    Dataset result;
    result.csvDialect = dataset.csvDialect;
    ReadContext context;
    context.dataset = &result;
    context.sizeOfFile = st.st_size;
    context.stata = format == FileFormat::Dta;
    std::unique_ptr<readstat_parser_t, void (*)(readstat_parser_t*)> parser(readstat_parser_init(),
                                                                             readstat_parser_free);
    if (!parser) return Fail(StaError::kOutOfMemory, detail, "no memory for the reader");
    readstat_set_metadata_handler(parser.get(), OnMetadata);
    readstat_set_variable_handler(parser.get(), OnVariable);
    readstat_set_value_handler(parser.get(), OnValue);
    readstat_set_value_label_handler(parser.get(), OnValueLabel);
    readstat_set_note_handler(parser.get(), OnNote);
    readstat_set_fweight_handler(parser.get(), OnWeight);
    readstat_set_error_handler(parser.get(), OnError);
    BufferedInput input;
    input.Attach(parser.get());
    // Empty for Stata files, since savInfo is then never scanned.
    input.SetPatches(savInfo.readerPatches);
    const readstat_error_t error = format == FileFormat::Sav ? readstat_parse_sav(parser.get(), path.c_str(), &context)
                                                             : readstat_parse_dta(parser.get(), path.c_str(), &context);
    // A failure recorded by a callback comes first, because ReadStat reports an abort only as a
    // generic error.
    if (context.failure != StaError::kOk) return Fail(context.failure, detail, context.failureDetail);
    // An open failure recorded by BufferedInput, such as a non-regular file, is reported as it is
    // rather than as a plain open error.
    if (error == READSTAT_ERROR_OPEN && input.OpenFailure() != StaError::kOk)
      return Fail(input.OpenFailure(), detail, input.OpenFailureDetail());
    if (error != READSTAT_OK) {
      return Fail(StatusOfReadError(error), detail,
                  context.readstatMessage.empty() ? readstat_error_message(error) : context.readstatMessage);
    }
    if (result.columns.empty()) return Fail(StaError::kNotDataFile, detail, "the file has no variables");
    // The case count is the longest column. For example, 10 numbers in one column and 9 texts in
    // another pad the second column with an empty text to 10.
    std::size_t cases = 0;
    for (const Column& column : result.columns) {
      cases = std::max(cases, column.kind == ColumnKind::Number ? column.numbers.size() : column.texts.size());
    }
    if (cases > std::size_t(kStaMaxCases)) return Fail(StaError::kUnsupportedContent, detail, "too many cases");
    for (Column& column : result.columns) {  // a short last case reads as missing
      if (column.kind == ColumnKind::Number) column.numbers.resize(cases, kStaMissing);
      else column.texts.resize(cases);
      // A column gets missingTags only if it has at least one tagged value.
      if (!column.meta.missingTags.empty()) column.meta.missingTags.resize(cases, '\0');
    }
    result.caseCount = std::int32_t(cases);
    // The version and compression are kept only for the format they belong to.
    if (format != FileFormat::Dta) result.stataVersion = 0;
    if (format != FileFormat::Sav) result.savCompression = Dataset().savCompression;
    AttachLabels(context);
    if (context.weightColumn >= 0 && std::size_t(context.weightColumn) < result.columns.size())
      result.columns[std::size_t(context.weightColumn)].meta.frequencyWeight = true;
    // A stable sort by note number, so notes sharing a number keep the order in which they
    // arrived.
    std::stable_sort(context.notes.begin(), context.notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& note : context.notes) result.notes.push_back(std::move(note.second));
    if (format == FileFormat::Dta && result.stataVersion < 118) NotesToUtf8(result.notes);
    if (format == FileFormat::Sav) {
      if (const StaError status = ApplySavDictionary(savInfo, result, detail); status != StaError::kOk)
        return status;
    } else {
      result.unkept = std::move(characteristics);
    }
    // The identity is taken from `path` after the parse.
    if (identity != nullptr) {
      if (const StaError status = IdentityOfPath(path, *identity, detail); status != StaError::kOk) return status;
    }
    dataset = std::move(result);
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the file does not fit into memory");
  }
}

}  // namespace meresszim::statfile
