#include "app/program_help.h"

#include <limits>

#include "help/html_help.h"
#include "helpviewer/window_registry.h"
#include "platform/path_separator.h"

namespace meresszim {

ProgramHelp::ProgramHelp(Dialogs& dialogs, const ConfigurationTable& strings)
    : platform_(dialogs), viewer_(dialogs), strings_(strings) {}

std::optional<std::string> ProgramHelp::TableStrings::LoadResString(std::int32_t id) const {
  if (id < 0 || id > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return table_.Find(static_cast<std::uint16_t>(id));
}

void ProgramHelp::ShowStartTopic(ProgramState& state, QWidget& mainWindow, const std::string& programDir) {
  if (!state.HelpObject) {
    state.HelpObject = std::make_shared<HTMLHelp>(platform_.Services(), ViewerServices{viewer_, windows_, strings_});
  }
  state.HelpObject->SetCHMFile(JoinPath(programDir, "Sugo.chm"));
  state.HelpObject->SetHHTopicURL("Sugo.htm");
  state.HelpObject->HHDisplayTopicURL(HandleForWidget(&mainWindow));
}

}  // namespace meresszim
