#include "help/html_help.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <utility>

#include "platform/path_separator.h"
#include "platform/text.h"

namespace meresszim {

namespace {

constexpr std::string_view MessageCaption = "HTML Help Class";
constexpr std::string_view HelpFilesKey = "Software\\Microsoft\\Windows\\HTML Help";
constexpr std::string_view HelpTypeLibraryKey =
    "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}";
constexpr std::string_view Unknown = "unknown";
// The system-menu item the viewer adds to its windows for jumping to a URL.
constexpr std::uint32_t JumpURLMenuCommand = 0xEFFF;
constexpr std::string_view DefaultPopupFont = "Arial";
constexpr std::string_view DefaultPopupTextSize = "10";

enum class PopupSource : std::int32_t { None = 0, HelpFileText = 1, StringResource = 2, LiteralText = 4 };
// The sizes of the buffers the value lookup reads names and expanded data into.
constexpr std::size_t NameBufferSize = 2048;
constexpr std::size_t ExpandBufferSize = 2048;

struct NamedRoot {
  std::string_view name;
  RegistryRoot root;
};
constexpr std::array<NamedRoot, 6> RootKeyNames{{
    {"HKCU", RegistryRoot::CurrentUser},
    {"HKLM", RegistryRoot::LocalMachine},
    {"HKU", RegistryRoot::Users},
    {"HKDD", RegistryRoot::DynData},
    {"HKCC", RegistryRoot::CurrentConfig},
    {"HKCR", RegistryRoot::ClassesRoot},
}};

struct FriendlyName {
  std::string_view version;
  std::string_view name;
};
constexpr std::array<FriendlyName, 11> HHFriendlyNames{{
    {"4.72.7290.00", "1.0"},
    {"4.72.7323.00", "1.1"},
    {"4.72.7325.00", "1.1a"},
    {"4.72.8164.00", "1.1b"},
    {"4.73.8252.00", "1.2"},
    {"4.73.8412.00", "1.21"},
    {"4.73.8474.00", "1.21a"},
    {"4.73.8561.00", "1.22"},
    {"4.74.8566.00", "1.3 Windows 2000 Beta"},
    {"4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"},
    {"4.74.8702.00", "1.3"},
}};
// The releases up to "5.0 beta 2" were listed with leading zeros that a version text never
// carries; each is also listed in the form read from the file itself.
constexpr std::array<FriendlyName, 27> IEFriendlyNames{{
    {"4.70.1155.0000", "3.0"},
    {"4.70.1155.00", "3.0"},
    {"4.70.1158.0000", "3.0 OSR2"},
    {"4.70.1158.00", "3.0 OSR2"},
    {"4.70.1215.0000", "3.02"},
    {"4.70.1215.00", "3.02"},
    {"4.70.1300.0000", "3.02"},
    {"4.70.1300.00", "3.02"},
    {"4.71.1008.3000", "4.0 PP2"},
    {"4.71.1712.5000", "4.0"},
    {"4.72.2106.7000", "4.01"},
    {"4.72.3110.0300", "4.0 SP1"},
    {"4.72.3110.300", "4.0 SP1"},
    {"4.72.3612.1707", "4.0 SP2"},
    {"5.00.0518.5000", "5.0 beta 1"},
    {"5.00.518.5000", "5.0 beta 1"},
    {"5.00.0910.1308", "5.0 beta 2"},
    {"5.00.910.1308", "5.0 beta 2"},
    {"5.00.2014.2130", "5.0"},
    {"5.00.2314.1000", "5.0a (Office 2000)"},
    {"5.00.2614.3500", "5.0b (Windows 98 SE)"},
    {"5.00.2717.2000", "5.0c (Icon Security Issue Update)"},
    {"5.00.2721.1400", "5.0d (ImportExport Favorites Issue Update)"},
    {"5.00.2919.800", "5.x (Windows 2000 RC1, build 5.00.2072)"},
    {"5.00.2919.3800", "5.x (Windows 2000 RC2, build 5.00.2128)"},
    {"5.00.2919.6307", "5.01"},
    {"5.50.3825.1300", "5.5 Platform Preview"},
}};

struct MinimumVersion {
  std::int32_t code;
  std::string_view version;
};
constexpr std::array<MinimumVersion, 11> MinHHVersions{{
    {16, "4.72.7290"},
    {17, "4.72.7323"},
    {18, "4.72.7325"},
    {19, "4.72.8164.0"},
    {20, "4.73.8252"},
    {21, "4.73.8412"},
    {22, "4.73.8474"},
    {23, "4.73.8561"},
    {24, "4.74.8566"},
    {25, "4.74.8637"},
    {26, "4.74.8702"},
}};
constexpr std::array<MinimumVersion, 20> MinIEVersions{{
    {256, "4.70.1155"},      {257, "4.70.1158"},      {258, "4.70.1215"},      {259, "4.70.1300"},
    {260, "4.71.1008.3"},    {261, "4.71.1712.5"},    {262, "4.72.2106.7"},    {263, "4.72.3110.03"},
    {264, "4.72.3612.1707"}, {265, "5.00.0518.5"},    {266, "5.00.0910.1308"}, {267, "5.00.2014.213"},
    {268, "5.00.2314.1000"}, {269, "5.00.2614.3500"}, {270, "5.0.2717.2000"},  {271, "5.00.2721.1400"},
    {272, "5.00.2919.800"},  {273, "5.00.2919.3800"}, {274, "5.00.2919.6307"}, {275, "5.50.3825.1300"},
}};

std::string StripToBareName(const std::string& name) {
  const auto separator = name.rfind(PathSeparator);
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

bool HasExtension(std::string_view name, std::string_view extension) {
  return EqualsIgnoreCase(name.substr(name.size() > extension.size() ? name.size() - extension.size() : 0),
                          extension);
}

std::string FriendlyNameOf(std::span<const FriendlyName> table, const std::string& version) {
  const auto found = std::ranges::find_if(
      table, [&](const FriendlyName& entry) { return EqualsIgnoreCase(entry.version, version); });
  return std::string(found == table.end() ? Unknown : found->name);
}

// Versions compare as texts without regard to case, character by character, so "." sorts
// before the digits and a text that begins a longer one is the lower.
bool MeetsMinimum(std::span<const MinimumVersion> table, std::int32_t code, std::string& version) {
  const auto found =
      std::ranges::find_if(table, [&](const MinimumVersion& entry) { return entry.code == code; });
  if (found == table.end()) {
    version = Unknown;
    return false;
  }
  return ToLowerAscii(version) >= ToLowerAscii(found->version);
}

// Strings reach the viewer as pointers: an absent string as null, an empty one as "".
const char* PointerOrNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

std::uintptr_t AsData(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// An empty text is reset to absent, so that the viewer gets null for it.
void AbsentWhenEmpty(std::optional<std::string>& text) {
  if (text && text->empty()) text.reset();
}

bool IsEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

std::string Padded(std::uint32_t number, std::size_t digits) {
  auto text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

HTMLHelp::HTMLHelp(const PlatformServices& platform) : m_platform(platform) {}

HTMLHelp::HTMLHelp(const PlatformServices& platform, const ViewerServices& viewer)
    : m_platform(platform), m_viewer(&viewer.viewer), m_windows(&viewer.windows), m_strings(&viewer.strings) {}

void HTMLHelp::HHDeleteJumpURLSysMenu(WindowHandle HH_hWnd) {
  if (m_windows == nullptr) return;
  const auto menu = m_windows->GetSystemMenu(HH_hWnd, false);
  m_windows->DeleteMenu(menu, JumpURLMenuCommand, MF_BYCOMMAND);
}

void HTMLHelp::HHDisplayTopicURL(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplayTopicURL", CallingForm);
  CallViewerForWindow(owner, WindowTarget(), HH_DISPLAY_TOPIC, AsData(PointerOrNull(m_HHTopicURL)));
}

void HTMLHelp::HHDisplayTopicID(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplayTopicID", CallingForm);
  CallViewerForWindow(owner, WindowTarget(), HH_HELP_CONTEXT,
                      static_cast<std::uintptr_t>(static_cast<std::uint32_t>(m_HHTopicID)));
}

void HTMLHelp::HHDisplaySearch(WindowHandle CallingForm) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor("HHDisplaySearch", CallingForm);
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

void HTMLHelp::HHRegister(std::string& FileToRegister) {
  if (FileToRegister.empty() || !IsValidCHMFile(FileToRegister)) return;
  HHCheckRegistry(FileToRegister);
  if (!m_HHRegFileName.empty()) {
    MsgInformation("The file " + FileToRegister + " is already registered.  " +
                   "HHRegister will not be run as no action need be taken.");
    return;
  }
  if (FileToRegister.find(PathSeparator) == std::string::npos) {
    MsgExclamation("Cannot register " + FileToRegister + " without having a supplied path.\"");
    return;
  }
  if (!EnsureFileExists(FileToRegister)) return;

  const std::string fullName = FileToRegister;
  FileToRegister = StripToBareName(fullName);
  const std::string folder = fullName.substr(0, fullName.size() - FileToRegister.size());
  auto& registry = m_platform.registry;
  const auto created = registry.CreateKey(RegistryRoot::LocalMachine, std::string(HelpFilesKey),
                                          RegistryAccess::SetValue | RegistryAccess::CreateSubKey);
  if (!created.ok()) {
    MsgExclamation("HTML Help Class: HHRegister Error");
    return;
  }
  OpenRegistryKey key(registry, created.value);
  const auto written =
      registry.SetValue(key.handle(), FileToRegister, RegistryValueType::String, folder + '\0');
  key.Close();
  // Read back, so that the findings describe the registry as it now stands.
  if (written == RegistryStatus::Success) HHCheckRegistry(FileToRegister);
}

void HTMLHelp::HHUnRegister(std::string& FileToUnRegister) {
  if (FileToUnRegister.empty() || !IsValidCHMFile(FileToUnRegister)) return;
  HHCheckRegistry(FileToUnRegister);
  if (m_HHRegFileName.empty()) {
    MsgInformation("The file " + FileToUnRegister + " is not registered.  " +
                   "HHUnRegister will not be run as no action need be taken.");
    return;
  }
  FileToUnRegister = StripToBareName(FileToUnRegister);
  auto& registry = m_platform.registry;
  if (const auto opened =
          registry.OpenKey(RegistryRoot::LocalMachine, std::string(HelpFilesKey), RegistryAccess::SetValue);
      opened.ok()) {
    OpenRegistryKey key(registry, opened.value);
    registry.DeleteValue(key.handle(), FileToUnRegister);
  }
  HHCheckRegistry(FileToUnRegister);
}

std::optional<bool> HTMLHelp::HHCheckRegistry(const std::string& FileToCheck) {
  if (FileToCheck.empty()) return std::nullopt;
  CheckRegistration(FileToCheck);
  return false;
}

bool HTMLHelp::CheckRegistration(const std::string& FileToCheck) {
  if (FileToCheck.empty()) return false;
  m_HHRegFileExists = false;
  if (!IsValidCHMFile(FileToCheck)) return false;
  const std::string bareName = StripToBareName(FileToCheck);
  std::string workText;
  const auto found = FindRegistryValue("HKLM", std::string(HelpFilesKey), workText, bareName);
  // A value whose data cannot be read counts as not registered.
  if (found.ValueName != bareName || found.ValueLine.empty()) {
    m_HHRegFileName.clear();
    m_HHRegFilePath.clear();
    return false;
  }
  m_HHRegFileName = found.ValueName;
  // The line holds the name, "=", the folder, the data's null and a carriage return. The folder
  // is taken after the name rather than after the first "=", which a file name may contain.
  const auto folderStart = bareName.size() + 1;
  m_HHRegFilePath = found.ValueLine.substr(folderStart, found.ValueLine.size() - folderStart - 2);
  std::string registeredFile = JoinPath(m_HHRegFilePath, m_HHRegFileName);
  if (EnsureFileExists(registeredFile)) m_HHRegFileExists = true;
  return true;
}

void HTMLHelp::HHClose() {
  if (m_viewer == nullptr) return;
  m_viewer->HtmlHelpA(0, "", HH_CLOSE_ALL, 0);
}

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

void HTMLHelp::HHInvokeWhatsThisHelp(WindowHandle CallingForm) {
  if (m_windows == nullptr) return;
  m_windows->DefWindowProcA(CallingForm, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
}

bool HTMLHelp::HHVerifyMinConfig(std::int32_t MinHHVersion, std::int32_t MinIEVersion) {
  DetectHHVersion();
  DetectIEVersion();
  const bool hhPasses = MeetsMinimum(MinHHVersions, MinHHVersion, m_HHVersion);
  const bool iePasses = MeetsMinimum(MinIEVersions, MinIEVersion, m_IEVersion);
  SetHHFriendlyName();
  SetIEFriendlyName();
  return hhPasses && iePasses;
}

bool HTMLHelp::EnsureFileExists(std::string& FileToFind) {
  if (FileToFind.find(PathSeparator) == std::string::npos) {
    // Only a registration found for this very name counts, never one left by an earlier check.
    if (CheckRegistration(FileToFind)) {
      FileToFind = m_HHRegFilePath + m_HHRegFileName;
    } else {
      FileToFind = JoinPath(m_platform.system.ProgramFolder(), FileToFind);
    }
  }
  if (!m_platform.fileSystem.FindFirstFile(FileToFind)) {
    MsgExclamation("The file " + FileToFind + " does not exist.\n" +
                   "Please make sure the correct path and file name have been specified.");
    return false;
  }
  return true;
}

std::string HTMLHelp::HHSetHelpFile(std::int16_t intSelHelpFile) const {
  switch (intSelHelpFile) {
    case 1:
      return JoinPath(m_platform.system.ProgramFolder(), "Library.chm");
    case 2:
      return "Library.txt";
    default:
      return {};
  }
}

void HTMLHelp::SetHHWindow(std::optional<std::string> vData) { m_HHWindow = std::move(vData); }
std::string HTMLHelp::HHWindow() const { return m_HHWindow.value_or(""); }
void HTMLHelp::SetHHTopicURL(std::optional<std::string> vData) { m_HHTopicURL = std::move(vData); }
std::string HTMLHelp::HHTopicURL() const { return m_HHTopicURL.value_or(""); }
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
void HTMLHelp::SetHHShowOnTop(bool vData) { m_HHShowOnTop = vData; }
bool HTMLHelp::HHShowOnTop() const { return m_HHShowOnTop; }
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

bool HTMLHelp::HHInstalled() {
  m_installed = CheckRegistryKey(std::string(HelpTypeLibraryKey));
  return m_installed;
}

// The four text properties report what they hold whatever fails beneath them: an error of a
// service ends the step, and the text keeps its value from before it.
template <typename Step>
static void IgnoringErrors(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

std::string HTMLHelp::HHVersion() {
  IgnoringErrors([this] { DetectHHVersion(); });
  return m_HHVersion;
}

std::string HTMLHelp::IEVersion() {
  IgnoringErrors([this] { DetectIEVersion(); });
  return m_IEVersion;
}

std::string HTMLHelp::HHFriendlyName() {
  IgnoringErrors([this] { SetHHFriendlyName(); });
  return m_HHFriendlyName;
}

std::string HTMLHelp::IEFriendlyName() {
  IgnoringErrors([this] { SetIEFriendlyName(); });
  return m_IEFriendlyName;
}

WindowHandle HTMLHelp::HHWndHandle() {
  if (m_HHWndHandle != 0) return m_HHWndHandle;
  MsgExclamation("No HTML Help window handle to retrieve.");
  return 0;
}

// Checks the name and resolves it; CHMFile keeps the resolved name even when the file is missing.
bool HTMLHelp::ResolveCHMFile() {
  std::string file = CHMFile();
  if (!IsValidCHMFile(file)) return false;
  const bool exists = EnsureFileExists(file);
  m_CHMFile = std::move(file);
  return exists;
}

WindowHandle HTMLHelp::OwnerFor(std::string_view command, WindowHandle CallingForm) {
  if (!m_HHShowOnTop) return 0;
  if (CallingForm == 0) {
    MsgExclamation("The " + std::string(command) + " method was called " +
                   "without a form being specified, while HHShowOnTop " + "was set to True.");
  }
  return CallingForm;
}

bool HTMLHelp::HHWindowIsBlank() const {
  return HHWindow().find_first_not_of(' ') == std::string::npos;
}

std::string HTMLHelp::WindowTarget() const {
  return HHWindowIsBlank() ? CHMFile() : CHMFile() + ">" + HHWindow();
}

void HTMLHelp::CallViewerForWindow(WindowHandle owner, const std::string& target, std::uint32_t command,
                                   std::uintptr_t data) {
  if (m_viewer == nullptr) return;
  m_HHWndHandle = m_viewer->HtmlHelpA(owner, target.c_str(), command, data);
}

void HTMLHelp::DisplayLookup(std::string_view command, WindowHandle CallingForm, std::uint32_t lookupCommand,
                             const std::optional<std::string>& names, bool openDefaultTopicFirst) {
  if (!ResolveCHMFile()) return;
  const auto owner = OwnerFor(command, CallingForm);
  const std::string target = CHMFile();
  if (openDefaultTopicFirst) CallViewerForWindow(owner, target, HH_DISPLAY_TOPIC, 0);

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

bool HTMLHelp::IsValidCHMFile(const std::string& name) {
  if (HasExtension(name, "chm")) return true;
  MsgExclamation(name + " is not a valid HTML Help file.");
  return false;
}

bool HTMLHelp::IsValidPopupFile(const std::string& name) {
  if (HasExtension(name, "txt")) return true;
  MsgExclamation("The file specified as the text popup source, '" + name + "', is not a valid popup file.");
  return false;
}

HTMLHelp::RegistryValue HTMLHelp::FindRegistryValue(std::string rootName, std::string keyPath,
                                                    std::string& workText, const std::string& valueName) {
  const std::string prefix = std::exchange(workText, {});
  RegistryValue result;
  const auto root = RootKeyFromName(std::move(rootName));
  if (!root) return result;
  auto& registry = m_platform.registry;
  const auto opened = registry.OpenKey(*root, keyPath, RegistryAccess::QueryValue);
  if (!opened.ok()) return result;
  OpenRegistryKey key(registry, opened.value);
  for (std::uint32_t index = 0;; ++index) {
    const auto value = registry.EnumValue(key.handle(), index, NameBufferSize);
    // A name too long for the buffer cannot be the one sought; the values after it still count.
    if (value.status == RegistryStatus::MoreData) continue;
    if (!value.ok()) break;
    const auto type = value.value.type;
    if ((type != RegistryValueType::String && type != RegistryValueType::ExpandString) ||
        !EqualsIgnoreCase(value.value.name, valueName)) {
      continue;
    }
    result.ValueName = valueName;
    if (const auto data = ReadStringValue(key.handle(), value.value)) {
      result.ValueLine = prefix + value.value.name + "=" + *data + '\r';
    }
    break;
  }
  return result;
}

// The value's text with exactly one terminating null, expanded through the environment for
// an expandable string; none when it cannot be read.
std::optional<std::string> HTMLHelp::ReadStringValue(RegistryKeyHandle key, const RegistryValueInfo& value) {
  const auto data = m_platform.registry.QueryValue(key, value.name, value.dataSize);
  if (!data.ok()) return std::nullopt;
  auto text = TrimAtNull(data.value.bytes);
  if (value.type == RegistryValueType::ExpandString) {
    text = TrimAtNull(m_platform.system.ExpandEnvironmentStrings(text));
    if (text.size() + 1 > ExpandBufferSize) return std::nullopt;
  }
  return text + '\0';
}

std::optional<RegistryRoot> HTMLHelp::RootKeyFromName(std::string rootName) {
  const auto found = std::ranges::find_if(
      RootKeyNames, [&](const NamedRoot& entry) { return EqualsIgnoreCase(entry.name, rootName); });
  if (found == RootKeyNames.end()) return std::nullopt;
  return found->root;
}

void HTMLHelp::DetectVersion(const Component& component, std::string& version) {
  std::string workText;
  const auto found = FindRegistryValue("HKCR", std::string(component.classKey), workText, "");
  if (found.ValueLine.empty()) {
    MsgCritical(std::string(component.notRegistered));
    return;
  }
  // The line of the default value starts with "=", and its data ends in a null.
  const auto path = ToLongPath(TrimAtNull(std::string_view(found.ValueLine).substr(1)));
  if (!m_platform.fileSystem.FindFirstFile(path)) {
    MsgCritical(std::string(component.notInLocation));
    return;
  }
  version = GetFileVersionText(path);
}

void HTMLHelp::DetectHHVersion() {
  static constexpr Component HtmlHelpControl{
      "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32",
      "Hhctrl.ocx is not registered.  Please install HTML Help.",
      "Hhctrl.ocx is not in its registered location.  Please reinstall HTML Help.",
  };
  DetectVersion(HtmlHelpControl, m_HHVersion);
}

void HTMLHelp::DetectIEVersion() {
  static constexpr Component BrowserControl{
      "CLSID\\{0A89A860-D7B1-11CE-8350-444553540000}\\InProcServer32",
      "Shdocvw.dll is not registered.  Please install Internet Explorer.",
      "Internet Explorer is not in its registered location.  Please reinstall Internet Explorer.",
  };
  DetectVersion(BrowserControl, m_IEVersion);
}

void HTMLHelp::SetHHFriendlyName() {
  if (m_HHVersion.empty()) DetectHHVersion();
  m_HHFriendlyName = FriendlyNameOf(HHFriendlyNames, m_HHVersion);
}

void HTMLHelp::SetIEFriendlyName() {
  if (m_IEVersion.empty()) DetectIEVersion();
  m_IEFriendlyName = FriendlyNameOf(IEFriendlyNames, m_IEVersion);
}

// Major, minor with at least two digits, then build and revision with at least two digits
// each, or, for build 0, the revision alone with at least four. No version information gives
// the empty text.
std::string HTMLHelp::GetFileVersionText(const std::string& path) {
  const auto info = m_platform.versionResources.GetFixedFileInfo(path);
  if (!info) return {};
  const std::uint32_t major = info->fileVersionMS >> 16;
  const std::uint32_t minor = info->fileVersionMS & 0xFFFF;
  const std::uint32_t build = info->fileVersionLS >> 16;
  const std::uint32_t revision = info->fileVersionLS & 0xFFFF;
  auto text = std::to_string(major) + "." + Padded(minor, 2) + ".";
  text += build != 0 ? Padded(build, 2) + "." + Padded(revision, 2) : Padded(revision, 4);
  return text;
}

// Replaces the short (8.3) folder names of a drive path by their long names, folder by
// folder; the file name itself is kept. Other paths are returned unchanged.
std::string HTMLHelp::ToLongPath(const std::string& path) {
  if (path.find('~') == std::string::npos) return path;
  if (GetOSFamily() >= 4) return m_platform.fileSystem.GetLongPathName(path).value_or("");
  std::string_view unquoted = path;
  if (unquoted.starts_with('"')) unquoted.remove_prefix(1);
  if (unquoted.ends_with('"')) unquoted.remove_suffix(1);
  const bool drivePath = unquoted.size() >= 3 && std::isalpha(static_cast<unsigned char>(unquoted[0])) &&
                         unquoted[1] == ':' && unquoted[2] == PathSeparator;
  if (!drivePath) return path;
  std::string result(unquoted.substr(0, 2));
  auto rest = unquoted.substr(3);
  for (auto separator = rest.find(PathSeparator); separator != std::string_view::npos;
       separator = rest.find(PathSeparator)) {
    const auto found = m_platform.fileSystem.FindFirstFile(JoinPath(result, rest.substr(0, separator)));
    if (!found) return {};
    result = JoinPath(std::move(result), TrimAtNull(*found));
    rest.remove_prefix(separator + 1);
  }
  return JoinPath(std::move(result), rest);
}

std::string HTMLHelp::TrimAtNull(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

bool HTMLHelp::CheckRegistryKey(const std::string& keyPath) {
  auto& registry = m_platform.registry;
  const auto opened = registry.OpenKey(RegistryRoot::LocalMachine, keyPath, RegistryAccess::AllAccess);
  if (!opened.ok()) return false;
  return OpenRegistryKey(registry, opened.value).Close() == RegistryStatus::Success;
}

int HTMLHelp::GetOSFamily() {
  const auto version = m_platform.system.GetVersionEx();
  if (version.platformId == OsPlatform::Windows9x) {
    if (version.minorVersion == 0) return 2;
    if (version.minorVersion == 10) return 4;
  } else if (version.platformId == OsPlatform::WindowsNT) {
    if (version.majorVersion == 3) return 1;
    if (version.majorVersion == 4) return 3;
    if (version.majorVersion == 5) return 5;
  }
  return 0;
}

}  // namespace meresszim
