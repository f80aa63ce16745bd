// The program's one open data file, without a window: the slot that holds it, the guard that
// keeps a second file out, opening a design file, closing whatever is open, why an open failed,
// and the messages about data files that both modes show. The result file is created and
// written in result_file.h; series/design_file.h validates and runs a design. The windows and
// the command-line runner are thin over them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/user_message.h"
#include "statfile/statfile.h"

namespace meresszim {

// Which kind of file occupies the data-file slot: only a result file is ever written to or
// shortened by single-measurement mode and the exit path.
enum class OpenFileKind { None, ResultFile, DesignFile };

// The one data file that may be open at a time: the result file of single-measurement mode or a
// design file of series mode. Filled when a file is opened or created, and emptied by CloseSlot,
// which also knows what closing each kind of file means. The program-wide state holds it.
struct OpenFileSlot {
  std::string DataFilePath;
  std::int32_t DataFileHandle = 0;
  bool DataFileOpen = false;
  OpenFileKind DataFileKind = OpenFileKind::None;
};

enum class OpenOutcome { Opened, AlreadyOpen, OpenFailed, WriteFailed };

struct OpenResult {
  OpenOutcome outcome = OpenOutcome::Opened;
  std::string failureCause;  // with OpenFailed: why, in a sentence for the message, taken at the failure
};

// The guard: while a file is open no other is opened. The message that says so, or nullopt.
std::optional<UserMessage> RefusalWhileOpen(const OpenFileSlot& slot);

// The first step of loading a design: opens the file at `path` into the slot as a design file.
// It is not yet DataFileOpen: the design's validation (series/design_file.h) sets that, or
// closes the file. Refused while a file is open. A CSV design that does not show its dialect is
// read in that of the user's `decimalSeparator`.
OpenResult OpenDesignFile(OpenFileSlot& slot, const std::string& path, char decimalSeparator);

// Closes whatever the slot holds: an open result file first loses its empty last case, a
// design file (also one still being loaded) is closed unaltered. The slot keeps the path and is
// empty afterwards; closing an empty slot does nothing. The status of the close: a file whose
// close failed may not hold what was committed to it in the form other programs read.
StaStatus CloseSlot(OpenFileSlot& slot);

// Why the last open or create of a data file failed, in a sentence for the open-failure message;
// called at the failure. With the file's `path`, a spreadsheet's lock file that holds it is
// named with what it records.
std::string LastOpenFailureCause(const std::string& path = {});
// Why the last failed call on a data file failed (StaLastError), in a sentence for a message.
std::string LastFailureCause();
// The sentence for a status and the library's detail. With the file's `path`, a spreadsheet's
// lock file that holds it is named with what it records.
std::string FailureCause(StaStatus status, const std::string& detail, const std::string& path = {});
// The open-failure message, with the cause when there is one.
UserMessage FileOpenFailedMessage(const std::string& cause = {});
// What an open shows: nothing when it opened the file.
std::optional<UserMessage> MessageFor(const OpenResult& result);

inline constexpr const char* kResultVariableName = "EREDMENY";

// The file dialogs' filter ("description (*.ext)|*.ext|…"): every format this build reads and
// writes, our own first, then one entry for them all.
std::string DataFileFilter();

}  // namespace meresszim
