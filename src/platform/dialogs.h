// The one seam through which every window and the help class talk to the user:
// modal message boxes and the file-open dialog. The real implementation wraps Qt's
// dialogs (see ui/qt_dialogs.h); tests pass a scripted fake that records every call.
#pragma once

#include <string>

namespace meresszim {

enum class MessageIcon { None, Information, Exclamation, Stop, Question };

struct OpenFileRequest {
  std::string title;             // empty: the toolkit's default title
  std::string initialDirectory;  // UTF-8 path
  std::string filter;            // "Description (*.ext)|*.ext[|…]"
  std::string initialFileName;   // pre-filled name, may be empty
  bool hideReadOnly = true;      // the read-only check box is not offered
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal box with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) = 0;
  // Returns the chosen path, or an empty string when the user cancelled.
  virtual std::string OpenFile(const OpenFileRequest& request) = 0;
};

}  // namespace meresszim
