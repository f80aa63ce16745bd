// The data folder's platform part on Windows. See data_folder.h.
#include <windows.h>

#include <string>

#include "platform/data_folder.h"

namespace meresszim {

bool CanCreateFilesIn(const std::filesystem::path& folder) {
  // Windows' access() ignores the folder's access rights (Program Files is read-only to users
  // through them): only creating a file there tells.
  const std::filesystem::path probe =
      folder / (L"~meresszim-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace meresszim
