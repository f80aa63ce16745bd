/*
 * Implements the help class's window services on Qt: the system-menu calls report no menu, default
 * window processing acts only on the context-help system command, which switches on What's This
 * mode, and the cursor position comes from QCursor in global coordinates.
 */
#include "help/qt_window_services.h"

#include <QCursor>
#include <QPoint>
#include <QWhatsThis>

#include "helpviewer/window_registry.h"

namespace meresszim {

MenuHandle QtWindowServices::GetSystemMenu(WindowHandle /*window*/, bool /*revert*/) { return 0; }

bool QtWindowServices::DeleteMenu(MenuHandle /*menu*/, std::uint32_t /*position*/, std::uint32_t /*flags*/) {
  return false;
}

std::intptr_t QtWindowServices::DefWindowProcA(WindowHandle window, std::uint32_t message,
                                               std::uintptr_t wParam, std::intptr_t /*lParam*/) {
  if (message != WM_SYSCOMMAND || wParam != SC_CONTEXTHELP) return 0;
  if (WidgetForHandle(window) == nullptr) return 0;
  // The check avoids entering What's This mode a second time when a repeated context-help command
  // arrives while the mode is already active.
  if (!QWhatsThis::inWhatsThisMode()) QWhatsThis::enterWhatsThisMode();
  return 0;
}

ScreenPoint QtWindowServices::GetCursorPos() {
  const QPoint position = QCursor::pos();
  return {position.x(), position.y()};
}

}  // namespace meresszim
