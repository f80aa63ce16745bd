// The help class's display commands: the viewer opened on the resolved help file at a topic,
// a search, the index, the contents or a keyword or ALink lookup; closing its windows and the
// window-level commands.
#include "help/html_help.h"

#include "help/viewer_data.h"

namespace meresszim {

using help_detail::AsData;
using help_detail::PointerOrNull;

namespace {

// The system-menu item the viewer adds to its windows for jumping to a URL.
constexpr std::uint32_t JumpURLMenuCommand = 0xEFFF;

// An empty text is reset to absent, so that the viewer gets null for it.
void AbsentWhenEmpty(std::optional<std::string>& text) {
  if (text && text->empty()) text.reset();
}

}  // namespace

// Without window services it does nothing. MF_BYCOMMAND makes DeleteMenu find the item by its
// command value rather than its position.
void HTMLHelp::HHDeleteJumpURLSysMenu(WindowHandle HH_hWnd) {
  if (m_windows == nullptr) return;
  const auto menu = m_windows->GetSystemMenu(HH_hWnd, false);
  m_windows->DeleteMenu(menu, JumpURLMenuCommand, MF_BYCOMMAND);
}

void HTMLHelp::HHDisplayTopicURL(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplayTopicURL", CallingForm);
  // The topic URL is passed as it is; unlike the lookups, an empty one is not reset to absent
  // first.
  CallViewerForWindow(owner, WindowTarget(), HH_DISPLAY_TOPIC, AsData(PointerOrNull(m_HHTopicURL)));
}

void HTMLHelp::HHDisplayTopicID(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplayTopicID", CallingForm);
  // Going through uint32 first keeps the ID's 32-bit pattern in the wider data word, so -1 arrives
  // as 0xFFFFFFFF rather than a sign-extended value.
  CallViewerForWindow(owner, WindowTarget(), HH_HELP_CONTEXT,
                      static_cast<std::uintptr_t>(static_cast<std::uint32_t>(m_HHTopicID)));
}

void HTMLHelp::HHDisplaySearch(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplaySearch", CallingForm);
  // An empty query with fExecute set; cbStruct takes the published size constant.
  const HH_FTS_QUERY query{
      .cbStruct = kHhFtsQueryPublishedSize,
      .fUniCodeStrings = 0,
      .pszSearchQuery = "",
      .iProximity = 0,
      .fStemmedSearch = 0,
      .fTitleOnly = 0,
      .fExecute = 1,
      .pszWindow = "",
  };
  CallViewerForWindow(owner, WindowTarget(), HH_DISPLAY_SEARCH, AsData(&query));
}

void HTMLHelp::HHDisplayKeyword(WindowHandle CallingForm) {
  // The keyword lookup opens the default topic first; the ALink lookup below does not.
  DisplayLookup("HHDisplayKeyword", CallingForm, HH_KEYWORD_LOOKUP, m_HHKeyword, true);
}

void HTMLHelp::HHDisplayIndex(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplayIndex", CallingForm);
  CallViewerForWindow(owner, WindowTarget(), HH_DISPLAY_INDEX, 0);
}

void HTMLHelp::HHDisplayContents(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplayContents", CallingForm);
  CallViewerForWindow(owner, WindowTarget(), HH_DISPLAY_TOC, 0);
}

void HTMLHelp::HHDisplayALink(WindowHandle CallingForm) {
  DisplayLookup("HHDisplayALink", CallingForm, HH_ALINK_LOOKUP, m_HHALink, false);
}

void HTMLHelp::HHClose() {
  if (m_viewer == nullptr) return;
  // Closes all windows with no owner and no file, and leaves HHWndHandle untouched.
  m_viewer->HtmlHelpA(0, "", HH_CLOSE_ALL, 0);
}

void HTMLHelp::HHInvokeWhatsThisHelp(WindowHandle CallingForm) {
  if (m_windows == nullptr) return;
  m_windows->DefWindowProcA(CallingForm, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
}

// Checks the name and resolves it; CHMFile keeps the resolved name even when the file is missing.
bool HTMLHelp::ResolveCHMFile() {
  std::string file = CHMFile();
  if (!IsValidCHMFile(file)) return false;
  // EnsureFileExists may rewrite a bare name into a path. That result is stored even when the file
  // is missing, so the next command starts from it.
  const bool exists = EnsureFileExists(file);
  m_CHMFile = std::move(file);
  return exists;
}

WindowHandle HTMLHelp::OwnerFor(std::string_view command, WindowHandle CallingForm) {
  if (!m_HHShowOnTop) return 0;
  // With HHShowOnTop set and no form given, the warning is shown, but the command still goes on
  // with owner 0.
  if (CallingForm == 0) {
    MsgExclamation("The " + std::string(command) + " method was called " +
                   "without a form being specified, while HHShowOnTop " + "was set to True.");
  }
  return CallingForm;
}

bool HTMLHelp::HHWindowIsBlank() const {
  // Blank means empty or spaces only; for example, "   " counts as no window.
  return HHWindow().find_first_not_of(' ') == std::string::npos;
}

std::string HTMLHelp::WindowTarget() const {
  // For file "a.chm" and window "main", the target is "a.chm>main".
  return HHWindowIsBlank() ? CHMFile() : CHMFile() + ">" + HHWindow();
}

void HTMLHelp::CallViewerForWindow(WindowHandle owner, const std::string& target, std::uint32_t command,
                                   std::uintptr_t data) {
  if (m_viewer == nullptr) return;
  // Every call replaces the stored handle with whatever the viewer returns, including 0.
  m_HHWndHandle = m_viewer->HtmlHelpA(owner, target.c_str(), command, data);
}

void HTMLHelp::DisplayLookup(std::string_view command, WindowHandle CallingForm, std::uint32_t lookupCommand,
                             const std::optional<std::string>& names, bool openDefaultTopicFirst) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor(command, CallingForm);
  // Lookups target the bare file; the window name travels in the struct's pszWindow instead of the
  // "file>window" form.
  const std::string target = CHMFile();
  if (openDefaultTopicFirst) CallViewerForWindow(owner, target, HH_DISPLAY_TOPIC, 0);

  // These resets change the properties themselves, so they stay absent after the call; their
  // getters still read them as empty.
  AbsentWhenEmpty(m_HHDefaultURL);
  AbsentWhenEmpty(m_HHMsgText);
  AbsentWhenEmpty(m_HHMsgTitle);
  const HH_AKLINK link{
      .cbStruct = kHhAklinkPublishedSize,
      .fReserved = 0,
      .pszKeywords = PointerOrNull(names),
      .pszUrl = PointerOrNull(m_HHDefaultURL),
      .pszMsgText = PointerOrNull(m_HHMsgText),
      .pszMsgTitle = PointerOrNull(m_HHMsgTitle),
      .pszWindow = HHWindowIsBlank() ? nullptr : m_HHWindow->c_str(),
      .fIndexOnFail = 0,
  };
  CallViewerForWindow(owner, target, lookupCommand, AsData(&link));
}

}  // namespace meresszim
