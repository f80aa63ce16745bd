// What's This help for the program's windows. Every control carries the number of its popup
// text in "WhatTopic.txt" (see the layout tables), and the application-wide help file names
// that list inside the compiled help file. In What's This mode, entered by the title bar's
// button where the window manager draws one or by Shift+F1 in any window, a click on a control
// shows its popup text through the help viewer's text popup.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "helpviewer/html_help_api.h"

class QWidget;

namespace meresszim {

// "<help file>.chm::/<popup list>.txt", as What's This help reads it.
void SetApplicationHelpFile(std::string helpFile);
std::string ApplicationHelpFile();

void SetWhatsThisHelpID(QWidget& control, std::uint32_t id);
// The popup number of the control, or of the nearest container that has one; 0 for none.
std::uint32_t WhatsThisHelpID(const QWidget& control);

// Watches every window of the application while it exists.
class WhatsThisHelp final : public QObject {
 public:
  explicit WhatsThisHelp(HtmlHelpApi& viewer);
  ~WhatsThisHelp() override;
  WhatsThisHelp(const WhatsThisHelp&) = delete;
  WhatsThisHelp& operator=(const WhatsThisHelp&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HtmlHelpApi& viewer_;
};

}  // namespace meresszim
