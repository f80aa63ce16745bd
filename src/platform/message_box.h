// MessageBoxIndirectA of the platform, shown through the program's one message-box seam.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialogs.h"

namespace meresszim {

using MessageBoxStyle = std::uint32_t;
namespace MessageBoxStyles {
inline constexpr MessageBoxStyle OkOnly = 0x00;
inline constexpr MessageBoxStyle IconStop = 0x10;
inline constexpr MessageBoxStyle IconQuestion = 0x20;
inline constexpr MessageBoxStyle IconExclamation = 0x30;
inline constexpr MessageBoxStyle IconInformation = 0x40;
}  // namespace MessageBoxStyles

inline constexpr int IdOk = 1;

// The parts of MSGBOXPARAMS that mean something here: no owner window, no custom icon, no
// help context and no callback.
struct MessageBoxParams {
  std::string text;
  std::string caption;
  MessageBoxStyle style = MessageBoxStyles::OkOnly;
};

// Shows the box modally and returns the code of the button pressed; only OK is offered.
int MessageBoxIndirect(Dialogs& dialogs, const MessageBoxParams& params);

}  // namespace meresszim
