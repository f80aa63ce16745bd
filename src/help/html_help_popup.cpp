// The help class's text popups: from a text file inside the help file, a string resource or
// a literal text, in the popup colours and font, which go back to their defaults once shown.
#include "help/html_help.h"

#include <utility>

#include "help/viewer_data.h"

namespace meresszim {

using help_detail::AsData;
using help_detail::PointerOrNull;

namespace {

constexpr std::string_view DefaultPopupFont = "Arial";
constexpr std::string_view DefaultPopupTextSize = "10";

enum class PopupSource : std::int32_t { None = 0, HelpFileText = 1, StringResource = 2, LiteralText = 4 };

bool IsEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

void HTMLHelp::HHDisplayPopup(WindowHandle CallingForm) {
  const auto source = static_cast<PopupSource>(m_HHPopupType);
  if (source == PopupSource::None) return;
  if (source == PopupSource::HelpFileText && !ResolveCHMFile()) return;

  const auto cursor = m_windows != nullptr ? m_windows->GetCursorPos() : ScreenPoint{};
  HH_POPUP popup;
  popup.cbStruct = kHhPopupPublishedSize;
  popup.hinst = 0;
  std::string resourceText;
  switch (source) {
    case PopupSource::StringResource: {
      // A number the program holds no string for shows nothing, like any other popup that
      // cannot be shown, instead of failing in the caller.
      auto loaded = m_strings != nullptr ? m_strings->LoadResString(m_HHPopupID) : std::nullopt;
      if (!loaded) return;
      resourceText = std::move(*loaded);
      popup.idString = 0;
      popup.pszText = resourceText.c_str();
      break;
    }
    case PopupSource::LiteralText:
      popup.idString = 0;
      if (IsEmpty(m_HHPopupText)) return;
      popup.pszText = m_HHPopupText->c_str();
      break;
    default:
      popup.idString = static_cast<std::uint32_t>(m_HHPopupID);
      popup.pszText = nullptr;
      break;
  }

  popup.pt = {cursor.x, cursor.y};
  popup.clrForeground = m_HHPopupCustomColors ? m_HHPopupCustomTextColor : m_HHPopupTextColor;
  popup.clrBackground = m_HHPopupCustomColors ? m_HHPopupCustomBackColor : m_HHPopupBackColor;
  popup.rcMargins = {-1, -1, -1, -1};

  if (IsEmpty(m_HHPopupTextFont)) m_HHPopupTextFont = std::string(DefaultPopupFont);
  if (IsEmpty(m_HHPopupTextSize)) m_HHPopupTextSize = std::string(DefaultPopupTextSize);
  const std::string font = PopupFontString();
  popup.pszFont = font.c_str();

  std::optional<std::string> target;
  switch (source) {
    case PopupSource::HelpFileText:
      if (!IsValidPopupFile(m_HHPopupFile.value_or(""))) return;
      target = CHMFile() + "::/" + m_HHPopupFile.value_or("");
      break;
    case PopupSource::StringResource:
    case PopupSource::LiteralText:
      break;
    default:
      return;
  }
  // Without a viewer nothing is shown, so the style stays for the next try.
  if (m_viewer == nullptr) return;
  m_viewer->HtmlHelpA(CallingForm, PointerOrNull(target), HH_DISPLAY_TEXT_POPUP, AsData(&popup));
  ResetPopupStyle();
}

std::string HTMLHelp::PopupFontString() const {
  std::string font = m_HHPopupTextFont.value_or("") + ", " + m_HHPopupTextSize.value_or("") + ", ascii, ";
  if (m_HHPopupTextBold) font += "Bold ";
  if (m_HHPopupTextItalic) font += "Italic ";
  if (m_HHPopupTextUnderline) font += "Underline";
  return font;
}

void HTMLHelp::ResetPopupStyle() {
  m_HHPopupCustomTextColor = 0;
  m_HHPopupCustomBackColor = 0;
  m_HHPopupTextColor = 0;
  m_HHPopupBackColor = 0;
  m_HHPopupTextFont = std::string(DefaultPopupFont);
  m_HHPopupTextSize = std::string(DefaultPopupTextSize);
  m_HHPopupTextBold = false;
  m_HHPopupTextItalic = false;
  m_HHPopupTextUnderline = false;
}

}  // namespace meresszim
