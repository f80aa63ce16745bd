// The help of the running program: the help viewer, the platform services the help class runs
// on, What's This help for every window, and the command behind the "Súgó" button. One
// instance lives beside the main window for the whole run; it needs the QApplication.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/configuration.h"
#include "help/html_help.h"
#include "help/qt_window_services.h"
#include "helpviewer/help_viewer.h"
#include "platform/platform_services.h"
#include "platform/string_resources.h"
#include "ui/whats_this.h"

namespace meresszim {

class ProgramHelp final {
 public:
  // The help class's and the viewer's message boxes go through dialogs; string resources are
  // the entries of the compiled-in table.
  ProgramHelp(Dialogs& dialogs, const ConfigurationTable& strings);
  ProgramHelp(const ProgramHelp&) = delete;
  ProgramHelp& operator=(const ProgramHelp&) = delete;

  // "Súgó": the program's help file at its start topic, through the program's one help object,
  // which the first press creates.
  void ShowStartTopic(QWidget& mainWindow, const std::string& programDir);

  // The help object; null until the first press of "Súgó".
  const HTMLHelp* HelpObject() const { return helpObject_.get(); }

  HelpViewer& Viewer() { return viewer_; }

 private:
  class TableStrings final : public StringResources {
   public:
    explicit TableStrings(const ConfigurationTable& table) : table_(table) {}
    std::optional<std::string> LoadResString(std::int32_t id) const override;

   private:
    const ConfigurationTable& table_;
  };

  HostPlatform platform_;
  HelpViewer viewer_;
  QtWindowServices windows_;
  TableStrings strings_;
  WhatsThisHelp whatsThis_{viewer_};
  std::unique_ptr<HTMLHelp> helpObject_;
};

}  // namespace meresszim
