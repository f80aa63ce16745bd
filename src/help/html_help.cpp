// The help class's state: construction, the properties, its own message boxes and the checks
// of help-file names. The commands live beside it: html_help_display.cpp (display commands),
// html_help_popup.cpp (text popups), html_help_registry.cpp (help-file location and
// registration), html_help_versions.cpp (installation and version checks).
#include "help/html_help.h"

#include <utility>

#include "platform/text.h"

namespace meresszim {

namespace {

// Caption of every message box the class shows through ShowMessage.
constexpr std::string_view MessageCaption = "HTML Help Class";

// Compares the last extension.size() characters of name with extension, ignoring case; a name
// shorter than the extension is compared whole. For example, "Help.CHM" with "chm" compares "CHM"
// and matches.
bool HasExtension(std::string_view name, std::string_view extension) {
  return EqualsIgnoreCase(name.substr(name.size() > extension.size() ? name.size() - extension.size() : 0),
                          extension);
}

}  // namespace

// Leaves the viewer, window and string pointers null, which the display and window commands check
// before calling out.
HTMLHelp::HTMLHelp(const PlatformServices& platform) : m_platform(platform) {}

// Keeps the addresses of the objects the ViewerServices members refer to, not of the struct
// itself. Those objects must outlive this instance, while the struct may be a temporary.
HTMLHelp::HTMLHelp(const PlatformServices& platform, const ViewerServices& viewer)
    : m_platform(platform), m_viewer(&viewer.viewer), m_windows(&viewer.windows), m_strings(&viewer.strings) {}

// Setters store what they are given, so passing nullopt makes a string absent again. The display
// code then hands null to the viewer through PointerOrNull.
void HTMLHelp::SetHHWindow(std::optional<std::string> vData) { m_HHWindow = std::move(vData); }
std::string HTMLHelp::HHWindow() const { return m_HHWindow.value_or(""); }
void HTMLHelp::SetHHTopicURL(std::optional<std::string> vData) { m_HHTopicURL = std::move(vData); }
std::string HTMLHelp::HHTopicURL() const { return m_HHTopicURL.value_or(""); }
// The ID is kept signed here; HHDisplayTopicID hands it to the viewer through an unsigned 32-bit
// cast.
void HTMLHelp::SetHHTopicID(std::int32_t vData) { m_HHTopicID = vData; }
std::int32_t HTMLHelp::HHTopicID() const { return m_HHTopicID; }
void HTMLHelp::SetHHMsgTitle(std::optional<std::string> vData) { m_HHMsgTitle = std::move(vData); }
std::string HTMLHelp::HHMsgTitle() const { return m_HHMsgTitle.value_or(""); }
void HTMLHelp::SetHHMsgText(std::optional<std::string> vData) { m_HHMsgText = std::move(vData); }
std::string HTMLHelp::HHMsgText() const { return m_HHMsgText.value_or(""); }
void HTMLHelp::SetHHKeyword(std::optional<std::string> vData) { m_HHKeyword = std::move(vData); }
std::string HTMLHelp::HHKeyword() const { return m_HHKeyword.value_or(""); }
void HTMLHelp::SetHHDefaultURL(std::optional<std::string> vData) { m_HHDefaultURL = std::move(vData); }
std::string HTMLHelp::HHDefaultURL() const { return m_HHDefaultURL.value_or(""); }
void HTMLHelp::SetHHALink(std::optional<std::string> vData) { m_HHALink = std::move(vData); }
std::string HTMLHelp::HHALink() const { return m_HHALink.value_or(""); }
void HTMLHelp::SetCHMFile(std::optional<std::string> vData) { m_CHMFile = std::move(vData); }
std::string HTMLHelp::CHMFile() const { return m_CHMFile.value_or(""); }
// Only OwnerFor reads this flag. When it is false, the viewer windows get no owner whatever form
// is passed.
void HTMLHelp::SetHHShowOnTop(bool vData) { m_HHShowOnTop = vData; }
bool HTMLHelp::HHShowOnTop() const { return m_HHShowOnTop; }
// These three are read-only: the class fills them from its registry check, and no setter exists.
std::string HTMLHelp::HHRegFileName() const { return m_HHRegFileName; }
std::string HTMLHelp::HHRegFilePath() const { return m_HHRegFilePath; }
bool HTMLHelp::HHRegFileExists() const { return m_HHRegFileExists; }
void HTMLHelp::SetHHPopupFile(std::optional<std::string> vData) { m_HHPopupFile = std::move(vData); }
void HTMLHelp::SetHHPopupID(std::int32_t vData) { m_HHPopupID = vData; }
void HTMLHelp::SetHHPopupText(std::optional<std::string> vData) { m_HHPopupText = std::move(vData); }
void HTMLHelp::SetHHPopupType(std::int32_t vData) { m_HHPopupType = vData; }
void HTMLHelp::SetHHPopupTextColor(ColorRef vData) { m_HHPopupTextColor = vData; }
void HTMLHelp::SetHHPopupBackColor(ColorRef vData) { m_HHPopupBackColor = vData; }
void HTMLHelp::SetHHPopupCustomTextColor(ColorRef vData) { m_HHPopupCustomTextColor = vData; }
void HTMLHelp::SetHHPopupCustomBackColor(ColorRef vData) { m_HHPopupCustomBackColor = vData; }
void HTMLHelp::SetHHPopupCustomColors(bool vData) { m_HHPopupCustomColors = vData; }
bool HTMLHelp::HHPopupCustomColors() const { return m_HHPopupCustomColors; }
void HTMLHelp::SetHHPopupTextFont(std::optional<std::string> vData) { m_HHPopupTextFont = std::move(vData); }
void HTMLHelp::SetHHPopupTextSize(std::optional<std::string> vData) { m_HHPopupTextSize = std::move(vData); }
void HTMLHelp::SetHHPopupTextBold(bool vData) { m_HHPopupTextBold = vData; }
void HTMLHelp::SetHHPopupTextItalic(bool vData) { m_HHPopupTextItalic = vData; }
void HTMLHelp::SetHHPopupTextUnderline(bool vData) { m_HHPopupTextUnderline = vData; }

// A zero handle means no display command has stored one yet. Each such call shows a warning and
// still returns 0.
WindowHandle HTMLHelp::HHWndHandle() {
  if (m_HHWndHandle != 0) return m_HHWndHandle;
  MsgExclamation("No HTML Help window handle to retrieve.");
  return 0;
}

// Shows an OK-only box with the class caption and the given icon ORed into the style, and returns
// the box's result.
int HTMLHelp::ShowMessage(std::string text, MessageBoxStyle icon) {
  return MessageBoxIndirect(m_platform.dialogs,
                            {std::move(text), std::string(MessageCaption), MessageBoxStyles::OkOnly | icon});
}

int HTMLHelp::MsgCritical(std::string text) {
  return ShowMessage(std::move(text), MessageBoxStyles::IconStop);
}

int HTMLHelp::MsgExclamation(std::string text) {
  return ShowMessage(std::move(text), MessageBoxStyles::IconExclamation);
}

int HTMLHelp::MsgInformation(std::string text) {
  return ShowMessage(std::move(text), MessageBoxStyles::IconInformation);
}

// Only the name's ending is checked here; whether the file exists is left to EnsureFileExists.
bool HTMLHelp::IsValidCHMFile(const std::string& name) {
  if (HasExtension(name, "chm")) return true;
  MsgExclamation(name + " is not a valid HTML Help file.");
  return false;
}

// The same ending check for popup sources, with a message that names the file in quotes.
bool HTMLHelp::IsValidPopupFile(const std::string& name) {
  if (HasExtension(name, "txt")) return true;
  MsgExclamation("The file specified as the text popup source, '" + name + "', is not a valid popup file.");
  return false;
}

}  // namespace meresszim
