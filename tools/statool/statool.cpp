/*
 * Runs statool's two commands and parses its command line. Run separates options from words, picks
 * dump or convert, and turns StatoolError or bad_alloc into one line on err with status 1. Both
 * commands load the input through Read, which opens it read-only and takes its Dataset on close.
 * Dump streams that dataset as CSV into out through a sink. Convert refuses unkept content unless
 * told otherwise, then hands the dataset to DataFile::Create. Library error codes become user text
 * through Reason, with Holder added for a locked file.
 */
#include "statool/statool.h"

#include <memory>
#include <new>

#include "statfile/shown_text.h"
#include "statfile/statfile_internal.h"

namespace meresszim::statool {
namespace {

constexpr const char* kUsage =
    "usage: statool dump FILE\n"
    "       statool convert [--semicolon] [--drop-unkept] IN OUT\n"
    "\n"
    "Files are data files of this program (.sta), CSV (.csv), SPSS (.sav, .zsav) or Stata (.dta),\n"
    "told apart by their extension.\n"
    "\n"
    "dump     prints the file as CSV: comma-separated, decimal points, an empty field for a\n"
    "         missing value, every number exact. The file is only read.\n"
    "convert  writes IN in the format of OUT. A CSV input has a header row naming the\n"
    "         columns and is either comma-separated with decimal points or semicolon-separated\n"
    "         with decimal commas; empty fields are missing values, and columns that are not\n"
    "         numbers are kept as text; rows of empty fields (rows a spreadsheet's user\n"
    "         cleared) are skipped. A CSV input may be UTF-8, UTF-16 with a byte-order mark,\n"
    "         or in the code page a spreadsheet saves plain text in (the system's, or\n"
    "         Windows-1250 where the system names none other). A CSV output keeps the\n"
    "         dialect and the encoding of a CSV input, or is semicolon-separated with\n"
    "         decimal commas with --semicolon, for spreadsheets: UTF-8, with a byte-order\n"
    "         mark when it holds text beyond ASCII.\n"
    "         An SPSS or Stata input that holds what the output cannot keep (SPSS roles,\n"
    "         custom attributes, multiple-response sets, other records; Stata\n"
    "         characteristics) is refused, naming it, unless --drop-unkept says to write\n"
    "         the output without it.\n"
    "         (statool import IN OUT is the same as convert.)\n";

std::string Quoted(const std::string& path) { return "'" + statfile::ShownText(path) + "'"; }

// For an error other than kNotFound or kLocked with detail "x", this gives the library's message
// followed by " (x)".
std::string Reason(StaError error, const std::string& detail) {
  std::string reason = StaErrorMessage(StaStatus(error));
  // A missing or held file needs no more words; for the rest the detail names the place.
  if (!detail.empty() && error != StaError::kNotFound && error != StaError::kLocked)
    reason += " (" + statfile::ShownText(detail) + ")";
  return reason;
}

// Who holds `path`, as another program's lock file beside it records it: for a user who must
// tell a crashed spreadsheet's stale lock file from a living one. Empty for ours or none.
std::string Holder(const std::string& path) {
  StaLockOwner owner;
  if (!StaGetLockOwner(path.c_str(), &owner) || owner.thisProgram) return {};
  // The leading space lets the result be appended directly after Reason's text. Fields the lock
  // file leaves empty are omitted; with only a user it reads " (lock file '…', user '…')".
  std::string holder = " (lock file " + Quoted(owner.lockFile);
  if (!owner.user.empty()) holder += ", user " + Quoted(owner.user);
  if (!owner.host.empty()) holder += ", host " + Quoted(owner.host);
  if (!owner.since.empty()) holder += ", since " + statfile::ShownText(owner.since);
  return holder + ")";
}

statfile::Dataset Read(const std::string& path) {
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  // A failed open gives "cannot open 'path': reason", followed by the holder when the file is
  // locked.
  if (const StaError error = statfile::DataFile::Open(path, statfile::Access::ReadOnly, file, &detail);
      error != StaError::kOk) {
    throw StatoolError("cannot open " + Quoted(path) + ": " + Reason(error, detail) +
                       (error == StaError::kLocked ? Holder(path) : std::string()));
  }
  // The Dataset is returned by value, so the DataFile is released when Read returns.
  return file->CloseTakingData();
}

}  // namespace

void Dump(const std::string& path, std::ostream& out) {
  statfile::Dataset data = Read(path);
  // Resetting the dialect makes a semicolon CSV input print in the default dialect, as Dump
  // promises comma-separated text.
  data.csvDialect = statfile::CsvDialect{};
  // Printed piece by piece: a large file's text is never held whole beside its contents.
  bool written = true;
  // Once a write fails, `written` stays false, and every later call returns kIo without writing.
  // The second parameter is ignored.
  const statfile::CsvSink print = [&](std::string_view bytes, std::string*) {
    written = written && out.write(bytes.data(), std::streamsize(bytes.size()));
    return written ? StaError::kOk : StaError::kIo;
  };
  std::string detail;
  const StaError error = statfile::FormatCsv(data, print, &detail);
  // The write failure is checked first, so a broken output reports "cannot write the output"
  // rather than the kIo passed back through FormatCsv. The flush surfaces errors in buffered
  // output.
  if (!written || !out.flush()) throw StatoolError("cannot write the output");
  if (error != StaError::kOk) throw StatoolError("cannot print " + Quoted(path) + ": " + Reason(error, detail));
}

void Convert(const std::string& inPath, const std::string& outPath, bool semicolon, bool dropUnkept) {
  statfile::Dataset data = Read(inPath);
  // With --semicolon the dialect is replaced, whatever the input's was.
  if (semicolon) data.csvDialect = statfile::CsvDialectFor(',');
  // The refusal comes before Create, so no output file is made.
  if (!data.unkept.empty() && !dropUnkept) {
    throw StatoolError(Quoted(inPath) + " holds what " + Quoted(outPath) + " would not keep: " +
                       statfile::UnkeptContentText(data.unkept) + "; --drop-unkept writes it without them");
  }
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  StaError error = statfile::DataFile::Create(outPath, std::move(data), file, &detail);
  if (error == StaError::kOk) {
    file->AcceptLoss();
    error = file->Close();
    // Close returns only a code, so the detail is fetched from the file afterwards.
    detail = file->Detail();
  }
  // For a created file, kNotFound means a missing folder, so it gets its own wording instead of
  // Reason's.
  if (error == StaError::kNotFound)
    throw StatoolError("cannot create " + Quoted(outPath) + ": no such folder");
  if (error != StaError::kOk)
    throw StatoolError("cannot create " + Quoted(outPath) + ": " + Reason(error, detail) +
                       (error == StaError::kLocked ? Holder(outPath) : std::string()));
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help is given only as the sole argument; it goes to out with status 0.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  // Options may stand anywhere on the line, as with most commands.
  std::vector<std::string> words;
  bool semicolon = false;
  bool dropUnkept = false;
  for (const std::string& arg : args) {
    if (arg == "--semicolon") semicolon = true;
    else if (arg == "--drop-unkept")
      dropUnkept = true;
    else words.push_back(arg);
  }
  // For example, {"--drop-unkept", "convert", "a.sav", "b.csv"} leaves three words with dropUnkept
  // set. dump takes no options, so "dump --semicolon F" gets the usage text.
  const bool dump = words.size() == 2 && words[0] == "dump" && !semicolon && !dropUnkept;
  const bool convert = words.size() == 3 && (words[0] == "convert" || words[0] == "import");
  // A wrong command line prints the usage on err and returns 2.
  if (!dump && !convert) {
    err << kUsage;
    return 2;
  }
  try {
    if (dump) Dump(words[1], out);
    else
      Convert(words[1], words[2], semicolon, dropUnkept);
    return 0;
  } catch (const StatoolError& error) {
    err << "statool: " << error.what() << '\n';
  } catch (const std::bad_alloc&) {
    err << "statool: not enough memory\n";
  }
  // Reached only after one of the catches has printed its message.
  return 1;
}

}  // namespace meresszim::statool
