// A Dialogs fake that records every message box and fails the test on a file dialog.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace meresszim {

struct RecordedMessage {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  bool operator==(const RecordedMessage&) const = default;
  friend void PrintTo(const RecordedMessage& message, std::ostream* out) {
    *out << "{\"" << message.title << "\", \"" << message.text << "\", icon " << static_cast<int>(message.icon)
         << "}";
  }
};

class RecordingDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
    messages.push_back({title, text, icon});
  }
  std::string OpenFile(const OpenFileRequest&) override {
    ADD_FAILURE() << "unexpected file dialog";
    return {};
  }

  std::vector<RecordedMessage> messages;
};

}  // namespace meresszim
