// The host's file system on Windows: its own file search and long names, so that letter case and
// short names behave exactly as the platform's do.
#include <windows.h>

#include "platform/file_system.h"
#include "platform/windows_text.h"

namespace meresszim {

std::optional<std::string> HostFileSystem::FindFirstFile(const std::string& pattern) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(Widen(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return Narrow(found.cFileName);
}

std::optional<std::string> HostFileSystem::GetLongPathName(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD size = GetLongPathNameW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring longPath(size, L'\0');
  const DWORD written = GetLongPathNameW(wide.c_str(), longPath.data(), size);
  if (written == 0 || written >= size) return std::nullopt;
  longPath.resize(written);
  return Narrow(longPath);
}

}  // namespace meresszim
