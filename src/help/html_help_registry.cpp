// The help class's help-file location and registration: the registered help files in the
// registry, a bare name resolved through them or the program's folder, and the registry value
// lookup that the installation checks share.
#include "help/html_help.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/path_separator.h"
#include "platform/text.h"

namespace meresszim {

namespace {

constexpr std::string_view HelpFilesKey = "Software\\Microsoft\\Windows\\HTML Help";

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

std::string StripToBareName(const std::string& name) {
  const auto separator = name.rfind(PathSeparator);
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

}  // namespace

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

std::string HTMLHelp::TrimAtNull(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

bool HTMLHelp::CheckRegistryKey(const std::string& keyPath) {
  auto& registry = m_platform.registry;
  const auto opened = registry.OpenKey(RegistryRoot::LocalMachine, keyPath, RegistryAccess::AllAccess);
  if (!opened.ok()) return false;
  return OpenRegistryKey(registry, opened.value).Close() == RegistryStatus::Success;
}

}  // namespace meresszim
