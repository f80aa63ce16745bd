/*
 * Connects the program's help to the compiled-in string table and to the help file Sugo.chm in the
 * program folder.
 */
#include "app/program_help.h"

#include <limits>

#include "helpviewer/window_registry.h"
#include "platform/path_separator.h"

namespace meresszim {

ProgramHelp::ProgramHelp(Dialogs& dialogs, const ConfigurationTable& strings)
    : platform_(dialogs), viewer_(dialogs), strings_(strings) {}

std::optional<std::string> ProgramHelp::TableStrings::LoadResString(std::int32_t id) const {
  // Ids outside 0 … 65535 have no entry rather than wrapping in the cast to a key.
  if (id < 0 || id > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return table_.Find(static_cast<std::uint16_t>(id));
}

void ProgramHelp::ShowStartTopic(QWidget& mainWindow, const std::string& programDir) {
  // The help object is made once and kept; later presses only set the file and topic again.
  if (!helpObject_) {
    helpObject_ = std::make_unique<HTMLHelp>(platform_.Services(), ViewerServices{viewer_, windows_, strings_});
  }
  helpObject_->SetCHMFile(JoinPath(programDir, "Sugo.chm"));
  helpObject_->SetHHTopicURL("Sugo.htm");
  helpObject_->HHDisplayTopicURL(HandleForWidget(&mainWindow));
}

}  // namespace meresszim
