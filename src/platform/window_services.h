// The window-level calls of the platform that the help class makes: the system menu of a
// window, the default window processing that enters What's This help mode, and the mouse
// cursor position. The Qt implementation is help/qt_window_services.h; tests pass a fake.
#pragma once

#include <cstdint>

namespace meresszim {

using WindowHandle = std::intptr_t;
using MenuHandle = std::intptr_t;

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uintptr_t SC_CONTEXTHELP = 0xF180;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // GetSystemMenu: the window's system menu, 0 when the window has none. revert = true would
  // restore the default menu and return 0.
  virtual MenuHandle GetSystemMenu(WindowHandle window, bool revert) = 0;
  // DeleteMenu: removes the item addressed by position (a command identifier with
  // MF_BYCOMMAND); false when there is no such menu or item.
  virtual bool DeleteMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags) = 0;
  // DefWindowProcA: the platform's default processing of one window message.
  virtual std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam) = 0;
  // GetCursorPos: the mouse cursor in screen coordinates.
  virtual ScreenPoint GetCursorPos() = 0;
};

}  // namespace meresszim
