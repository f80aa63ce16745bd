// The one seam through which every window and the help class talk to the user:
// modal message boxes and the file-open dialog. The real implementation wraps Qt's
// dialogs (see ui/qt_dialogs.h); tests pass a scripted fake that records every call.
#pragma once

#include <string>

#include "platform/user_message.h"

namespace meresszim {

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
  // A modal question with the buttons "Igen" and "Nem", "Nem" being the default and the answer
  // to Esc; true when the user chose "Igen".
  virtual bool AskYesNo(const std::string& title, const std::string& text, MessageIcon icon) = 0;
};

// The extension that a filter's patterns ("*.sta" or "*.csv;*.CSV") give a name typed without
// one: ".sta" from the first pattern; empty when that pattern names no single extension.
inline std::string ExtensionOfPatterns(const std::string& patterns) {
  const std::string first = patterns.substr(0, patterns.find(';'));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0 || first.find_first_of("*?", 2) != std::string::npos)
    return {};
  return first.substr(1);
}

// `path` with the extension of the filter's first pattern when its file name has none, so that
// a name typed without one is not hidden by that filter afterwards.
inline std::string WithFilterExtension(const std::string& path, const std::string& filter) {
  const auto patternStart = filter.find('|');
  if (patternStart == std::string::npos) return path;
  const std::string extension =
      ExtensionOfPatterns(filter.substr(patternStart + 1, filter.find('|', patternStart + 1) - patternStart - 1));
  const auto nameStart = path.find_last_of("/\\");
  const std::string name = path.substr(nameStart == std::string::npos ? 0 : nameStart + 1);
  if (extension.empty() || name.empty() || name.find('.') != std::string::npos) return path;
  return path + extension;
}

}  // namespace meresszim
