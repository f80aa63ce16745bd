// The registry file's places on Linux and other POSIX systems. See file_registry.h.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_registry.h"

namespace meresszim {

// The temporary file is the registry file's full name plus ".tmp" and the process id, e.g.
// registry.txt.tmp1234, so two running processes never get the same temporary name.
std::filesystem::path FileRegistry::TemporaryFile() const {
  auto temporary = m_file;
  temporary += ".tmp" + std::to_string(getpid());
  return temporary;
}

std::filesystem::path DefaultRegistryFile() {
  std::filesystem::path base;
  // XDG_CONFIG_HOME counts only when it is absolute; otherwise HOME/.config, then the password
  // entry's home. When all fail, base stays empty and the result is the relative path
  // meresszim/registry.txt.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    base = std::filesystem::path(user->pw_dir) / ".config";
  }
  return base / "meresszim" / "registry.txt";
}

}  // namespace meresszim
