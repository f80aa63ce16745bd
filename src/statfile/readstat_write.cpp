// Writing SPSS and Stata files: the Dataset handed to ReadStat's writer, which writes through an
// AtomicFile, with Stata's old texts in their code page. See readstat_file.h.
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

#include "statfile/readstat_rules.h"
#include "statfile/readstat_sav_records.h"

namespace meresszim::statfile {
namespace {

// State shared by WriteReadStatFile and the ReadStat data writer through its opaque pointer. The
// first failure of the AtomicFile is kept here, and every later write is refused.
struct WriteContext {
  AtomicFile* file = nullptr;
  StaError failure = StaError::kOk;
  std::string failureDetail;
  std::string readstatMessage;
  // An SPSS file's start is held back until its dictionary is whole, so that the names of its
  // text segments can be mended (readstat_sav_records.h).
  bool holdingDictionary = false;
  // The bytes ReadStat has written while holdingDictionary is set, kept until ReleaseDictionary
  // mends and writes them.
  std::string dictionary;
};

// ReadStat's data writer. Once a failure is recorded it returns -1, so ReadStat stops with a write
// error, and WriteFailure then reports the recorded failure instead. While the dictionary is held,
// it only appends and reports every byte as written.
ssize_t WriteBytes(const void* data, std::size_t size, void* opaque) {
  WriteContext& context = *static_cast<WriteContext*>(opaque);
  if (context.failure != StaError::kOk) return -1;
  if (context.holdingDictionary) {
    context.dictionary.append(static_cast<const char*>(data), size);
    return ssize_t(size);
  }
  context.failure = context.file->Write(data, size, &context.failureDetail);
  return context.failure == StaError::kOk ? ssize_t(size) : -1;
}

// Writes the held start of an SPSS file, its segment names mended.
StaError ReleaseDictionary(WriteContext& context, std::string* detail) {
  // Only the first call after holding began does anything. It may therefore be called at every row
  // and again after the end of writing, and it does nothing for Stata, which never holds.
  if (!context.holdingDictionary) return StaError::kOk;
  context.holdingDictionary = false;
  if (const StaError status = MendSegmentNames(context.dictionary, detail); status != StaError::kOk)
    return status;
  // The mended dictionary is written in one piece, and the buffer is then freed; its capacity too,
  // since it may be large.
  const StaError status = context.file->Write(context.dictionary.data(), context.dictionary.size(), detail);
  context.dictionary.clear();
  context.dictionary.shrink_to_fit();
  return status;
}

// The error handler is given no context pointer, so the message goes to the running call's
// WriteContext through this thread-local. Only the first message is kept.
thread_local std::string* writerMessage = nullptr;
void OnWriterError(const char* message, void*) {
  if (writerMessage != nullptr && message != nullptr && writerMessage->empty()) *writerMessage = message;
}

// Stata files before format 118 hold text in a single-byte code page: ReadStat reads them as
// Windows-1252, and they are written back in it, so that every byte of such a file's texts comes
// back as it was (a Windows-1250 "ő", read as "õ", is the same byte again).
class OldStataText final {
 public:
  // When iconv_open fails, cd_ stays iconv_t(-1) and Active() is false; the caller turns that into
  // kInternal for old Stata files.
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
    // Each Windows-1252 character is one byte, and each UTF-8 character is at least one, so a
    // buffer of the input's size is always enough.
    out.assign(text.size(), '\0');  // never longer than its UTF-8
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Fails on a character with no place in the code page and on invalid UTF-8, with out only
    // partly filled.
    if (::iconv(cd_, &in, &inLeft, &to, &outLeft) == std::size_t(-1)) return false;
    // Drops the unused tail: "ő" is 2 UTF-8 bytes, and its 1 byte in the code page leaves outLeft
    // = 1.
    out.resize(out.size() - outLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

struct WriterDeleter {
  void operator()(readstat_writer_t* writer) const { readstat_writer_free(writer); }
};

// The ReadStat errors that refuse a variable's name; they become kBadName and start the search for
// the name at fault.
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

// Sink for the probing writer of NameFits: every byte counts as written and none is kept.
ssize_t DiscardBytes(const void*, std::size_t size, void*) { return ssize_t(size); }

// Probes one name with a throwaway writer holding a single double variable, starting a one-row
// file whose bytes are discarded. When no writer can be made, the name passes, so a lack of memory
// never blames a name. Errors other than name errors also pass.
bool NameFits(FileFormat format, int stataVersion, const std::string& name) {
  std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
  if (!writer) return true;
  readstat_set_data_writer(writer.get(), DiscardBytes);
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
  // Names are probed in column order, and the first refused one is reported.
  for (const Column& column : dataset.columns) {
    if (!NameFits(format, stataVersion, column.name)) {
      return "the name \"" + column.name + "\" cannot stand in a " + FormatName(format) + " file";
    }
  }
  return "";
}

// A failure recorded by WriteBytes comes first, since ReadStat's own error then only says the
// callback failed. Next comes the message caught by OnWriterError, and failing that ReadStat's
// generic text. `where` prefixes it for errors that are neither memory nor write errors.
StaError WriteFailure(readstat_error_t error, const WriteContext& context, const std::string& where,
                      std::string* detail) {
  if (context.failure != StaError::kOk) return Fail(context.failure, detail, context.failureDetail);
  const std::string message = context.readstatMessage.empty() ? readstat_error_message(error) : context.readstatMessage;
  if (error == READSTAT_ERROR_MALLOC) return Fail(StaError::kOutOfMemory, detail, message);
  if (error == READSTAT_ERROR_WRITE) return Fail(StaError::kIo, detail, message);
  return Fail(IsNameError(error) ? StaError::kBadName : StaError::kUnsupportedContent, detail,
              where.empty() ? message : where + ": " + message);
}

}  // namespace

// Checks the dataset, builds the label sets and variables on a ReadStat writer, then writes the
// rows through an AtomicFile. The file is committed only at the end, and any early return leaves
// it uncommitted.
StaError WriteReadStatFile(const std::string& path, FileFormat format, const Dataset& dataset, std::string* detail,
                           FileIdentity* written, const CommitRule& rule) {
  if (format != FileFormat::Sav && format != FileFormat::Dta) {
    return Fail(StaError::kBadArgument, detail, "not a ReadStat format");
  }
  const bool stata = format == FileFormat::Dta;
  const int stataVersion = stata ? StataVersionFor(dataset) : 0;
  if (const StaError status = CheckDataset(dataset, format, stataVersion, detail); status != StaError::kOk)
    return status;
  // The encoding is active only for Stata formats before 118. For SPSS and newer Stata, Encode
  // hands the UTF-8 back unchanged.
  OldStataText encoding(stata && stataVersion < 118);
  if (stata && stataVersion < 118 && !encoding.Active())
    return Fail(StaError::kInternal, detail, "the system cannot convert text to Windows-1252");
  // Every text goes into the file through this; fails for a text the file's code page lacks.
  std::string encodeFailure;
  // Returns the converted text even when it fails, so that the build can go on; only the first
  // failure is kept. It is checked after all variables are added, before any byte is written, and
  // after each inserted cell.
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
  // Points the handler at this call's message. ClearMessage unsets it on every return, including
  // early failures.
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
  // SPSS notes go through SpssDocumentLines first; Stata notes are added as they are.
  for (const std::string& note : stata ? dataset.notes : SpssDocumentLines(dataset.notes))
    readstat_add_note(writer.get(), fileText(note).c_str());

  // Label sets: columns that shared one set and still carry the same labels share it again.
  std::vector<readstat_label_set_t*> labelSetOfColumn(dataset.columns.size(), nullptr);
  std::map<std::string, std::size_t> firstColumnOfSet;
  int generated = 0;
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& column = dataset.columns[c];
    const ColumnMeta& meta = column.meta;
    const bool text = column.kind == ColumnKind::Text;
    const bool hasLabels = text ? !meta.textValueLabels.empty()
                                : !meta.valueLabels.empty() || (stata && !meta.taggedValueLabels.empty());
    // Stata text columns never get a label set, and neither does a column without labels.
    if (!hasLabels || (text && stata)) continue;
    // Sharing needs the same set name, the same kind and SameLabels. For example, columns a and b
    // both in "yesno" with equal labels share one set. If b's labels differ, b gets a set of a
    // generated name.
    if (!meta.valueLabelSet.empty()) {
      const auto found = firstColumnOfSet.find(meta.valueLabelSet);
      if (found != firstColumnOfSet.end() && dataset.columns[found->second].kind == column.kind &&
          SameLabels(dataset.columns[found->second].meta, meta)) {
        labelSetOfColumn[c] = labelSetOfColumn[found->second];
        continue;
      }
    }
    std::string name = meta.valueLabelSet;
    // An empty or already used name becomes "labels0", "labels1", … The counter runs across all
    // columns, and names already taken are skipped.
    if (name.empty() || firstColumnOfSet.count(name) != 0) {
      do name = "labels" + std::to_string(generated++);
      while (firstColumnOfSet.count(name) != 0);
    }
    firstColumnOfSet.emplace(name, c);
    // Text columns get string labels, Stata numbers get int32 labels and SPSS numbers get double
    // labels.
    const readstat_type_t type = text ? READSTAT_TYPE_STRING : stata ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE;
    readstat_label_set_t* set = readstat_add_label_set(writer.get(), type, name.c_str());
    if (set == nullptr) return Fail(StaError::kOutOfMemory, detail, "no memory for value labels");
    for (const auto& [value, label] : meta.valueLabels) {
      // Stata label values are cast to int32, so a fraction loses its fractional part.
      if (stata) readstat_label_int32_value(set, std::int32_t(value), fileText(label).c_str());
      else readstat_label_double_value(set, value, label.c_str());
    }
    // Only SPSS text columns get here, since Stata text columns were skipped above.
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
  for (std::size_t c = 0; c < dataset.columns.size(); ++c) {
    const Column& column = dataset.columns[c];
    const ColumnMeta& meta = column.meta;
    readstat_type_t type = READSTAT_TYPE_DOUBLE;
    std::size_t width = 0;
    if (column.kind == ColumnKind::Text) {
      type = READSTAT_TYPE_STRING;
      // Widths count the bytes of the file's encoding: a Stata str7 of Windows-1252 text stays
      // str7, though its UTF-8 takes more bytes.
      width = std::size_t(std::max(meta.storageWidth, 1));
      for (const std::string& text : column.texts)
        width = std::max(width, encoding.Active() ? fileText(text).size() : text.size());
      // At a few SPSS widths ReadStat's reader would take a text one byte short of the width for
      // one it cut; such a column is written one byte wider.
      if (!stata && width < 32767) {
        const std::size_t readBack = std::size_t(SavLengthReadBackOfFullText(int(width)));
        if (readBack < width && std::any_of(column.texts.begin(), column.texts.end(),
                                            [&](const std::string& t) { return t.size() >= readBack; }))
          ++width;
      }
    } else if (stata) {
      type = StataTypeFor(column);
    }
    readstat_variable_t* variable = readstat_add_variable(writer.get(), column.name.c_str(), type, width);
    if (variable == nullptr) return Fail(StaError::kOutOfMemory, detail, "no memory for a variable");
    if (!meta.label.empty()) readstat_variable_set_label(variable, fileText(meta.label).c_str());
    // FormatFor gives an empty string when there is no format to set.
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
    if (!stata) {
      // After the first failing add, the later adds are skipped, so the first error is the one
      // reported. A range goes in before the discrete values.
      readstat_error_t error = READSTAT_OK;
      if (column.kind == ColumnKind::Text) {
        for (const std::string& value : meta.textMissingValues) {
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
    // Only an SPSS number column can be the frequency weight. When several are marked, each one is
    // set in turn.
    if (!stata && meta.frequencyWeight && column.kind == ColumnKind::Number) {
      if (const readstat_error_t error = readstat_writer_set_fweight_variable(writer.get(), variable);
          error != READSTAT_OK) {
        return WriteFailure(error, context, "column " + column.name, detail);
      }
    }
    // variables and types run parallel to dataset.columns, for use in the row loop.
    variables.push_back(variable);
    types.push_back(type);
  }

  // Text failures from the file label, the notes, the labels and (through the width scan) every
  // cell of old Stata text are all known here, before any byte reaches the file.
  if (!encodeFailure.empty()) return Fail(StaError::kUnsupportedContent, detail, encodeFailure);
  const long rows = dataset.caseCount;
  // With no rows, readstat_begin_row never runs, so each name is probed alone here instead.
  if (rows == 0) {  // ReadStat checks names only when a row begins
    if (std::string unfit = UnfitName(format, stataVersion, dataset); !unfit.empty()) {
      return Fail(StaError::kBadName, detail, std::move(unfit));
    }
  }
  // Only SPSS output is held, because only its segment names are mended.
  context.holdingDictionary = !stata;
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
          context.readstatMessage.clear();
          return WriteFailure(error, context, unfit, detail);
        }
      }
      return WriteFailure(error, context, "", detail);
    }
    // The dictionary is written when the first case begins.
    if (const StaError status = ReleaseDictionary(context, detail); status != StaError::kOk) return status;
    for (std::size_t c = 0; c < variables.size(); ++c) {
      const Column& column = dataset.columns[c];
      readstat_variable_t* variable = variables[c];
      if (column.kind == ColumnKind::Text) {
        const std::string& value = column.texts[row];
        error = readstat_insert_string_value(writer.get(), variable,
                                             encoding.Active() ? fileText(value).c_str() : value.c_str());
        // Checked at once, so that a cell that cannot be encoded stops the write at that case.
        if (!encodeFailure.empty()) return Fail(StaError::kUnsupportedContent, detail, encodeFailure);
      } else if (const double value = column.numbers[row]; std::isnan(value)) {
        const std::vector<char>& tags = column.meta.missingTags;
        // missingTags may be shorter than the rows; rows past its end count as untagged. Tagged
        // missing values are written only for Stata tags 'a'–'z'; everything else is written as
        // plain missing.
        const char tag = row < tags.size() ? tags[row] : '\0';
        error = stata && tag >= 'a' && tag <= 'z' ? readstat_insert_tagged_missing_value(writer.get(), variable, tag)
                                                  : readstat_insert_missing_value(writer.get(), variable);
      } else {
        // Only Stata numbers have integer or float types from StataTypeFor; SPSS numbers take the
        // default double. The integer casts drop any fraction.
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
  // For an SPSS file with no rows, the dictionary is still held here and is released only now,
  // after ReadStat's end of writing.
  if (const StaError status = ReleaseDictionary(context, detail); status != StaError::kOk) return status;
  return file.Commit(detail, written, rule);
}

}  // namespace meresszim::statfile
