// The program's one data-file slot, without a window: the one way to close what it holds, and
// the messages about data files that both modes show. Single-measurement mode (result_file.h)
// and series mode (series/design_file.h) open files into the slot; the windows and the command
// line runner are thin over them.
#pragma once

#include <string>

#include "model/program_state.h"
#include "platform/user_message.h"

namespace meresszim {

// Closes whatever the slot holds: an open result file first loses its empty last case, a
// design file (also one still being loaded) is closed unaltered. The slot keeps the path and is
// empty afterwards; closing an empty slot does nothing.
void CloseSlot(DataFileSlot& slot);

// The open-failure message, with the cause when there is one.
UserMessage FileOpenFailedMessage(const std::string& cause = {});
// Why the last open or create of a data file failed, in a sentence for that message.
std::string LastOpenFailureCause();
UserMessage ZeroResultsMessage();

inline constexpr const char* kResultVariableName = "EREDMENY";

}  // namespace meresszim
