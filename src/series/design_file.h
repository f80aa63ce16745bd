// Series mode without a window: validating a design file that openfile/open_file.h has opened,
// finding its factor columns, and the run that appends "EREDMENY". A design is loaded in two
// steps, OpenDesignFile and ValidateDesignFile; between them the caller asks for the factor
// columns when FactorColumnsToChoose says so. The main window and the command-line runner are
// both thin over these functions; they show the messages and draw the progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "openfile/open_file.h"
#include "openfile/session.h"

namespace meresszim {

// Called with the number of steps done and the total after every step of a long loop.
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

enum class DesignLoadOutcome { OpenFailed, ColumnsCancelled, ValueOutOfRange, Loaded };

// The first value of a design file outside its factor's range, for the message that says where.
struct OutOfRangeValue {
  std::int32_t caseNumber = 0;
  int factor = 0;
  std::string variableName;
  double value = 0.0;  // NaN for a missing value
  double min = 0.0;
  double max = 0.0;
};

struct DesignLoadResult {
  DesignLoadOutcome outcome = DesignLoadOutcome::Loaded;
  std::optional<OutOfRangeValue> outOfRange;  // set with ValueOutOfRange
  std::string openFailure;                    // with OpenFailed: why, for the message
  std::string sheetNote;                      // with Loaded: DesignSheetNote of the design
};
// WriteFailed: the results did not reach the file. CloseFailed: they were committed, but the
// file could not be closed cleanly. OtherStudentsResults: the file's label names another
// student's code as the one whose model made its results; the file stays as it was.
enum class SeriesRunOutcome { NoDesignFile, Finished, WriteFailed, CloseFailed, ZeroResults, OtherStudentsResults };

struct SeriesRunResult {
  SeriesRunOutcome outcome = SeriesRunOutcome::Finished;
  StaStatus failure = 0;  // with WriteFailed and CloseFailed: the library's status
  std::string detail;     // and its detail
  std::string resultName = kResultVariableName;  // the variable the results went into
  std::string otherCode;  // with OtherStudentsResults: the code the label names
  std::string ownCode;    // and the code of this run
};

// Whether names of the design file at `path` are shown whole. The program's own files (.sta)
// follow STATISTICA's 10-byte name buffer; the exchange formats hold longer names, which that
// buffer would cut until "Hőmérséklet_A" and "Hőmérséklet_B" both read "Hőmérs".
bool ShowsWholeNames(const std::string& path);

// The column dialog's list: "1 - X1", "2 - X2", …, the names whole or read through a 10-byte
// name buffer.
std::vector<std::string> ColumnListEntries(std::int32_t handle, bool wholeNames);

// Where a workbook's design was read from, in a sentence for the column dialog and the load
// message ("… „Munka1” munkalap …"); empty for a design that is not a workbook.
std::string DesignSheetNote(std::int32_t handle);

// The text a fixed-size name buffer holds, up to its first NUL.
std::string CStringToText(const char* buffer, std::size_t size);

// Checks a selection of list entries. Returns the first selected entry that starts a block of
// FactorCount consecutive selected entries; nullopt with `problem` set otherwise.
std::optional<std::int16_t> FactorBlockStart(const std::vector<bool>& selected, int factorCount,
                                             UserMessage& problem);

// Whether the opened design holds other variables than exactly FactorCount, so that the user
// must say where the factor columns are.
bool FactorColumnsToChoose(const ProgramState& state);

// The second step of loading a design: the factor columns follow the first `firstFactorColumn`
// variables (kColumnDialogCancelled: the user cancelled, and the file is closed), and every
// factor value is checked. On success the file stays open in the slot as a design file; the
// first value outside its range closes it and is reported with its place.
DesignLoadResult ValidateDesignFile(ProgramState& state, std::int16_t firstFactorColumn,
                                    const ProgressCallback& progress);

// What a run would lose of the loaded design file (SPSS roles, custom attributes,
// multiple-response sets, … that the library cannot write back), named in a question for the
// user; nullopt when a run keeps everything the file holds. The window asks it before the run,
// the command-line runner refuses with its text unless told to go on.
std::optional<UserMessage> UnkeptContentQuestion(const ProgramState& state);
// The list of what would be lost, one line each, for the question and the runner's refusal.
std::string UnkeptContentList(const std::vector<StaUnkeptContent>& unkept);
// The user agreed: the run writes the design file without it.
void AcceptUnkeptLoss(const ProgramState& state);

// Simulates every case of the loaded design file into a new variable and closes it. The variable
// is "EREDMENY", or in a file that already has one (an earlier run) the first free name of
// "EREDMENY2", "EREDMENY3", …; the result names it.
SeriesRunResult RunSeries(ProgramState& state, const ProgressCallback& progress);

// The message each outcome shows; nullopt where it shows none.
std::optional<UserMessage> MessageFor(const DesignLoadResult& result);
// A finished run's message names the result variable when it is not "EREDMENY".
std::optional<UserMessage> MessageFor(SeriesRunOutcome outcome, const std::string& resultName = kResultVariableName);
// With the cause of a failed write or close, told rightly.
std::optional<UserMessage> MessageFor(const SeriesRunResult& result);

inline constexpr const char* kDesignFileHint = "Kattintson a Tallózás... gombra a fájl beolvasásához.";

}  // namespace meresszim
