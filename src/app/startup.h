// The start-up sequence: the help-file setting, the configuration read key by key into the
// program-wide state, and the main window created, shown and filled, in that order.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/configuration.h"
#include "app/program_help.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "ui/form1.h"

namespace meresszim {

// Returns the shown main window. Throws RunTimeError for a configuration that cannot be read.
// Without help, "Súgó" does nothing (tests that do not need the help viewer). studentCode is
// the student's code when the table gives each student a model of their own (see
// StudentCodeForProgram), shown in the title after the program's name.
std::unique_ptr<Form1> Main(ProgramState& state, Dialogs& dialogs, const ConfigurationTable& table,
                            const std::string& programDir, ProgramHelp* help = nullptr,
                            const std::string& studentCode = {});

// Before the main window: the student's code when the table has variants, the one remembered
// for this account (unless the table asks it at every start) or else asked for, confirmed (shown spaced out, "Helyes?") and remembered.
// `request` asks again although a code is remembered (--uj-kod, the desktop's "Hallgatói kód
// módosítása"), or brings a code to confirm (--kod CODE; a malformed one is asked for). An
// empty text when the table has none; nothing when the student cancelled, and the program then
// ends.
struct StudentCodeRequest {
  bool askAgain = false;
  std::string code;
};
std::optional<std::string> StudentCodeForProgram(const ConfigurationTable& table, Registry& registry,
                                                 Dialogs& dialogs, StudentCodeRequest request = {});
// The confirmation's text.
std::string StudentCodeConfirmation(const std::string& code);

}  // namespace meresszim
