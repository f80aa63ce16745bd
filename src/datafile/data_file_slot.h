// The program's one data-file slot, without a window: the one way to close what it holds, and
// the messages about data files that both modes show. Single-measurement mode (result_file.h)
// and series mode (series/design_file.h) open files into the slot; the windows and the command
// line runner are thin over them.
#pragma once

#include <string>

#include "model/program_state.h"
#include "platform/dialogs.h"
#include "statfile/statfile.h"

namespace meresszim {

struct UserMessage {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
};

// Closes whatever the slot holds: an open result file first loses its empty last case, a
// design file (also one still being loaded) is closed unaltered. The slot keeps the path and is
// empty afterwards; closing an empty slot does nothing. The status of the close: a file whose
// close failed may not hold what was committed to it in the form other programs read.
StaStatus CloseSlot(DataFileSlot& slot);

// The open-failure message, with the cause when there is one.
UserMessage FileOpenFailedMessage(const std::string& cause = {});
// Why the last open or create of a data file failed, in a sentence for that message. With the
// file's `path`, a spreadsheet's lock file that holds it is named with what it records.
std::string LastOpenFailureCause(const std::string& path = {});
// Why the last failed call on a data file failed (StaLastError), in a sentence for a message.
std::string LastFailureCause();
// The sentence for a status and the library's detail: Hungarian first, the detail after it.
// With the file's `path`, a spreadsheet's lock file that holds it is named with what it records.
std::string FailureCause(StaStatus status, const std::string& detail, const std::string& path = {});
UserMessage ZeroResultsMessage();

inline constexpr const char* kResultVariableName = "EREDMENY";

}  // namespace meresszim
