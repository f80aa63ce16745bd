// The start-up sequence: the help-file setting, the configuration read key by key into the
// program-wide state, and the main window created, shown and filled, in that order.
#pragma once

#include <memory>
#include <string>

#include "app/configuration.h"
#include "platform/dialogs.h"
#include "ui/form1.h"

namespace meresszim {

// The application-wide help file that What's This help reads its popup texts from.
std::string ApplicationHelpFile();

// Returns the shown main window. Throws RunTimeError for a configuration that cannot be read.
std::unique_ptr<Form1> Main(ProgramState& state, Dialogs& dialogs, const ConfigurationTable& table,
                            const std::string& programDir);

}  // namespace meresszim
