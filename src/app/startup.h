// The start-up sequence: the help-file setting, the configuration read key by key into the
// program-wide state, and the main window created, shown and filled, in that order.
#pragma once

#include <memory>
#include <string>

#include "app/configuration.h"
#include "app/program_help.h"
#include "platform/dialogs.h"
#include "ui/form1.h"

namespace meresszim {

// Returns the shown main window. Throws RunTimeError for a configuration that cannot be read.
// Without help, "Súgó" does nothing (tests that do not need the help viewer).
std::unique_ptr<Form1> Main(ProgramState& state, Dialogs& dialogs, const ConfigurationTable& table,
                            const std::string& programDir, ProgramHelp* help = nullptr);

}  // namespace meresszim
