// Maps the widgets of our Qt world to the plain window handles that the help class passes
// around, and back. Handles are small positive numbers, never reused while the program runs,
// so a stale handle can never reach a different widget. Use from the GUI thread only.
#pragma once

#include "helpviewer/html_help_api.h"

class QWidget;

namespace meresszim {

// The handle of widget, registering it on first use; 0 for a null widget.
WindowHandle HandleForWidget(QWidget* widget);

// The widget behind handle, or nullptr when the handle is 0, unknown or its widget is gone.
QWidget* WidgetForHandle(WindowHandle handle);

}  // namespace meresszim
