// The real message boxes and file dialog, on Qt.
#pragma once

#include "platform/dialogs.h"

namespace meresszim {

class QtDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
  std::string OpenFile(const OpenFileRequest& request) override;
  bool AskYesNo(const std::string& title, const std::string& text, MessageIcon icon) override;
};

}  // namespace meresszim
