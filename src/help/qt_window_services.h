// The window-level calls of the help class on Qt. Window handles are those of
// helpviewer/window_registry.h (HandleForWidget).
//
// Qt windows have no system menu: GetSystemMenu gives 0 and DeleteMenu removes nothing, so
// HHDeleteJumpURLSysMenu has no effect here (our viewer's windows offer no "Jump to URL" item
// to remove). Of the default window processing only the context-help system command is
// carried out: it enters Qt's What's This mode, in which the next click on a widget asks
// that widget for its help. The cursor position is Qt's, in device-independent pixels.
#pragma once

#include "platform/window_services.h"

namespace meresszim {

class QtWindowServices final : public WindowServices {
 public:
  MenuHandle GetSystemMenu(WindowHandle window, bool revert) override;
  bool DeleteMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags) override;
  // WM_SYSCOMMAND with SC_CONTEXTHELP to a live window enters What's This mode; every other
  // message, and any message to a window that does not exist, does nothing and gives 0.
  std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
  ScreenPoint GetCursorPos() override;
};

}  // namespace meresszim
