// A Dialogs that records every message box and answers file dialogs and questions from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace meresszim {

struct RecordedMessage {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  bool operator==(const RecordedMessage&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const RecordedMessage& m) {
    return out << '[' << m.title << "] " << m.text << " (icon " << static_cast<int>(m.icon) << ')';
  }
};

// Answers are consumed first in, first out. A dialog with no scripted answer adds a test failure
// and answers as a cancel ("") or a "no" (false), so the test runs on and reports every surplus
// dialog. Questions are kept apart from messages, so they never count as unchecked messages.
class ScriptedDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
    messages.push_back({title, text, icon});
    // The message is recorded before the callback runs, so the callback sees it as
    // messages.back().
    if (onMessage) onMessage(messages.back());
  }

  std::string OpenFile(const OpenFileRequest& request) override {
    // The request is recorded even when there is no answer for it, so a test can still inspect
    // what was asked.
    fileRequests.push_back(request);
    if (fileAnswers.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return {};
    }
    std::string answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }

  bool AskYesNo(const std::string& title, const std::string& text, MessageIcon icon) override {
    questions.push_back({title, text, icon});
    if (questionAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: " << questions.back();
      return false;
    }
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }

  // Returns the messages shown so far and forgets them.
  std::vector<RecordedMessage> Take() { return std::exchange(messages, {}); }

  std::vector<RecordedMessage> messages;
  std::deque<std::string> fileAnswers;  // "" cancels the dialog
  std::vector<OpenFileRequest> fileRequests;
  std::vector<RecordedMessage> questions;
  std::deque<bool> questionAnswers;  // true: "Igen"
  std::function<void(const RecordedMessage&)> onMessage;
};

}  // namespace meresszim
