// A message for the user as the core composes it and a window shows it through Dialogs: a
// title, a text and an icon. The core returns these as values; only a window shows them.
#pragma once

#include <string>

namespace meresszim {

enum class MessageIcon { None, Information, Exclamation, Stop, Question };

struct UserMessage {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
};

}  // namespace meresszim
