/*
 * Maps the platform's message-box call onto the program's Dialogs. The style's icon bits choose
 * the icon, and caption and text pass through unchanged. The result is always OK, since no other
 * button is offered.
 */
#include "platform/message_box.h"

namespace meresszim {

namespace {

constexpr MessageBoxStyle IconMask = 0xF0;

MessageIcon IconOf(MessageBoxStyle style) {
  // Bits outside 0xF0 are ignored, and an unknown value such as 0x50 shows no icon.
  switch (style & IconMask) {
    case MessageBoxStyles::IconStop:
      return MessageIcon::Stop;
    case MessageBoxStyles::IconQuestion:
      return MessageIcon::Question;
    case MessageBoxStyles::IconExclamation:
      return MessageIcon::Exclamation;
    case MessageBoxStyles::IconInformation:
      return MessageIcon::Information;
    default:
      return MessageIcon::None;
  }
}

}  // namespace

int MessageBoxIndirect(Dialogs& dialogs, const MessageBoxParams& params) {
  dialogs.ShowMessage(params.caption, params.text, IconOf(params.style));
  return IdOk;
}

}  // namespace meresszim
