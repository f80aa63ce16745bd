// The help class's installation and version checks: the HTML Help control and the browser
// component found through their registrations, their file versions, friendly names and the
// minimum versions selected by code.
#include "help/html_help.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

#include "platform/path_separator.h"
#include "platform/text.h"

namespace meresszim {

namespace {

constexpr std::string_view HelpTypeLibraryKey =
    "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}";

constexpr std::string_view Unknown = "unknown";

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

std::string Padded(std::uint32_t number, std::size_t digits) {
  auto text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

bool HTMLHelp::HHVerifyMinConfig(std::int32_t MinHHVersion, std::int32_t MinIEVersion) {
  DetectHHVersion();
  DetectIEVersion();
  const bool hhPasses = MeetsMinimum(MinHHVersions, MinHHVersion, m_HHVersion);
  const bool iePasses = MeetsMinimum(MinIEVersions, MinIEVersion, m_IEVersion);
  SetHHFriendlyName();
  SetIEFriendlyName();
  return hhPasses && iePasses;
}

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
