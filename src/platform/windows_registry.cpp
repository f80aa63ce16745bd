/*
 * Implements Registry over the Win32 registry calls. Each opened HKEY is kept in m_keys under a
 * number of its own, and every other method looks that number up first, returning InvalidHandle
 * for a number never issued or already closed. Names and text data go to the W functions as UTF-16
 * and come back as UTF-8. Win32 error codes are mapped to RegistryStatus values by Status.
 */
#include "platform/windows_registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/windows_text.h"

namespace meresszim {

namespace {

// The switch covers every declared root, so the fallback is reached only by a value outside the
// enum.
HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users: return HKEY_USERS;
    case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::DynData: return HKEY_DYN_DATA;
  }
  return HKEY_LOCAL_MACHINE;
}

// Any Win32 code not listed here becomes StorageFailure.
RegistryStatus Status(LONG code) {
  switch (code) {
    case ERROR_SUCCESS: return RegistryStatus::Success;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_KEY_DELETED: return RegistryStatus::NotFound;
    case ERROR_ACCESS_DENIED: return RegistryStatus::AccessDenied;
    case ERROR_INVALID_HANDLE: return RegistryStatus::InvalidHandle;
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME: return RegistryStatus::InvalidParameter;
    case ERROR_MORE_DATA: return RegistryStatus::MoreData;
    case ERROR_NO_MORE_ITEMS: return RegistryStatus::NoMoreItems;
    default: return RegistryStatus::StorageFailure;
  }
}

// REG_MULTI_SZ counts as text too, although RegistryValueType has no name for it, so its UTF-16
// strings are converted like the others.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value's data as the caller sees it: text in UTF-8 (with the terminating nulls it was
// stored with), anything else byte for byte.
std::string FromRegistry(DWORD type, const std::vector<BYTE>& bytes) {
  if (!IsText(type)) return std::string(bytes.begin(), bytes.end());
  // The size is rounded down to whole UTF-16 units: a 7-byte value gives three units, and its last
  // byte is dropped.
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  return Narrow(wide);
}

// The value's data, type and all, or a status.
RegistryStatus ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& bytes) {
  // The first pass has an empty buffer and passes null, so Windows reports only the size; the
  // buffer is then grown to that size and the query repeated. ERROR_MORE_DATA means the value grew
  // between the calls, and the loop grows the buffer again.
  for (;;) {
    DWORD size = static_cast<DWORD>(bytes.size());
    const LONG code = RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.empty() ? nullptr : bytes.data(), &size);
    if (code == ERROR_MORE_DATA || (code == ERROR_SUCCESS && bytes.empty() && size > 0)) {
      bytes.resize(size);
      continue;
    }
    if (code != ERROR_SUCCESS) return Status(code);
    // Shrinks the buffer to the size actually written, in case the value shrank between calls. An
    // empty value ends on the first pass with no bytes.
    bytes.resize(size);
    return RegistryStatus::Success;
  }
}

}  // namespace

// Closes every key the caller left open, so no HKEY outlives the registry object.
WindowsRegistry::~WindowsRegistry() {
  for (const auto& [handle, key] : m_keys) RegCloseKey(static_cast<HKEY>(key));
}

RegistryResult<RegistryKeyHandle> WindowsRegistry::Keep(void* key) {
  // Numbers count up from m_next, which starts at 1, so a number freed by CloseKey is not handed
  // out again by the next open.
  const auto handle = m_next++;
  m_keys.emplace(handle, key);
  return {RegistryStatus::Success, RegistryKeyHandle{handle}};
}

void* WindowsRegistry::Find(RegistryKeyHandle key) const {
  const auto found = m_keys.find(static_cast<std::uint32_t>(key));
  return found == m_keys.end() ? nullptr : found->second;
}

RegistryResult<RegistryKeyHandle> WindowsRegistry::OpenKey(RegistryRoot root, const std::string& subKey,
                                                           RegistryAccessMask access) {
  HKEY key = nullptr;
  const LONG code = RegOpenKeyExW(RootKey(root), Widen(subKey).c_str(), 0, access, &key);
  if (code != ERROR_SUCCESS) return {Status(code)};
  return Keep(key);
}

RegistryResult<RegistryKeyHandle> WindowsRegistry::CreateKey(RegistryRoot root, const std::string& subKey,
                                                             RegistryAccessMask access) {
  HKEY key = nullptr;
  const LONG code = RegCreateKeyExW(RootKey(root), Widen(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    access, nullptr, &key, nullptr);
  if (code != ERROR_SUCCESS) return {Status(code)};
  return Keep(key);
}

RegistryResult<RegistryValueInfo> WindowsRegistry::EnumValue(RegistryKeyHandle key, std::uint32_t index,
                                                             std::size_t nameCapacity) {
  const auto hkey = static_cast<HKEY>(Find(key));
  if (hkey == nullptr) return {RegistryStatus::InvalidHandle};
  std::vector<wchar_t> name(16384);  // the longest value name the registry allows, and its null
  DWORD nameLength = static_cast<DWORD>(name.size());
  DWORD type = 0;
  const LONG code = RegEnumValueW(hkey, index, name.data(), &nameLength, nullptr, &type, nullptr, nullptr);
  if (code != ERROR_SUCCESS) return {Status(code)};
  const std::wstring wideName(name.data(), nameLength);
  RegistryValueInfo info{Narrow(wideName), static_cast<RegistryValueType>(type), 0};
  // nameCapacity is compared with the UTF-8 byte count plus the null, not with UTF-16 units: a
  // four-letter ASCII name needs 5, and a letter such as Á counts as two bytes.
  if (info.name.size() + 1 > nameCapacity) return {RegistryStatus::MoreData};
  std::vector<BYTE> bytes;
  // The data is read in full only to report its size as the caller will see it. A REG_SZ holding
  // "ab" and its null is stored as 6 bytes of UTF-16 but reports 3.
  if (const auto read = ReadValue(hkey, wideName, type, bytes); read != RegistryStatus::Success) return {read};
  info.dataSize = FromRegistry(type, bytes).size();
  return {RegistryStatus::Success, info};
}

RegistryResult<RegistryData> WindowsRegistry::QueryValue(RegistryKeyHandle key, const std::string& name,
                                                         std::size_t dataCapacity) {
  const auto hkey = static_cast<HKEY>(Find(key));
  if (hkey == nullptr) return {RegistryStatus::InvalidHandle};
  DWORD type = 0;
  std::vector<BYTE> bytes;
  if (const auto read = ReadValue(hkey, Widen(name), type, bytes); read != RegistryStatus::Success) return {read};
  RegistryData data{static_cast<RegistryValueType>(type), FromRegistry(type, bytes)};
  // The capacity is checked against the converted UTF-8 bytes, terminating null included, so it
  // matches what EnumValue reported as dataSize.
  if (data.bytes.size() > dataCapacity) return {RegistryStatus::MoreData};
  return {RegistryStatus::Success, data};
}

RegistryStatus WindowsRegistry::SetValue(RegistryKeyHandle key, const std::string& name, RegistryValueType type,
                                         const std::string& data) {
  const auto hkey = static_cast<HKEY>(Find(key));
  if (hkey == nullptr) return RegistryStatus::InvalidHandle;
  const auto code = static_cast<DWORD>(type);
  LONG result;
  // Text types are widened before storing, so the size handed to Windows is in bytes of UTF-16:
  // "ab" and its null become 3 units, or 6 bytes.
  if (IsText(code)) {
    const std::wstring wide = Widen(data);  // the text's own nulls come along
    result = RegSetValueExW(hkey, Widen(name).c_str(), 0, code, reinterpret_cast<const BYTE*>(wide.data()),
                            static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
  } else {
    result = RegSetValueExW(hkey, Widen(name).c_str(), 0, code, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
  }
  return Status(result);
}

RegistryStatus WindowsRegistry::DeleteValue(RegistryKeyHandle key, const std::string& name) {
  const auto hkey = static_cast<HKEY>(Find(key));
  if (hkey == nullptr) return RegistryStatus::InvalidHandle;
  return Status(RegDeleteValueW(hkey, Widen(name).c_str()));
}

RegistryStatus WindowsRegistry::CloseKey(RegistryKeyHandle key) {
  // Looks the handle up directly rather than through Find, so that the entry itself can be erased.
  const auto found = m_keys.find(static_cast<std::uint32_t>(key));
  if (found == m_keys.end()) return RegistryStatus::InvalidHandle;
  const LONG code = RegCloseKey(static_cast<HKEY>(found->second));
  // The entry is removed even when RegCloseKey fails, so the same number cannot be closed twice
  // and the destructor will not close it again.
  m_keys.erase(found);
  return Status(code);
}

}  // namespace meresszim
