// The registry file's places on Windows. See file_registry.h. The program itself keeps its
// settings in the Windows registry there (host_registry.h).
#include <process.h>

#include <cstdlib>
#include <string>

#include "platform/file_registry.h"

namespace meresszim {

std::filesystem::path FileRegistry::TemporaryFile() const {
  auto temporary = m_file;
  temporary += ".tmp" + std::to_string(getpid());
  return temporary;
}

std::filesystem::path DefaultRegistryFile() {
  std::filesystem::path base;
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr) base = appData;
  return base / "meresszim" / "registry.txt";
}

}  // namespace meresszim
