/*
 * Answers the system-information interface on POSIX systems. The OS version comes from the kernel
 * release that uname reports. Windows-style %NAME% references are expanded against the process
 * environment. The program's folder is read from the /proc/self/exe link.
 */
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/system_info.h"

namespace meresszim {

OsVersionInfo HostSystem::GetVersionEx() {
  OsVersionInfo info;
  utsname name{};
  if (::uname(&name) == 0) {
    // The kernel release, "6.1.0-13-amd64" for example.
    char* rest = nullptr;
    info.majorVersion = static_cast<std::uint32_t>(std::strtoul(name.release, &rest, 10));
    // Only the first two numbers are read: "6.1.0-13-amd64" gives 6 and 1. With no dot after the
    // first number, the minor version keeps its default.
    if (*rest == '.') info.minorVersion = static_cast<std::uint32_t>(std::strtoul(rest + 1, nullptr, 10));
  }
  return info;
}

std::string HostSystem::ExpandEnvironmentStrings(const std::string& text) {
  std::string expanded;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find('%', pos);
    const auto close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    // A % with no partner ends expansion, and the rest from pos is copied unchanged.
    if (close == std::string::npos) {
      expanded.append(text, pos);
      break;
    }
    expanded.append(text, pos, open - pos);
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      expanded += value;
    } else {
      // An empty or unset name is copied back with both percent signs, so "%%" and "%UNSET%" stay
      // as written.
      expanded.append(text, open, close - open + 1);
    }
    pos = close + 1;
  }
  return expanded;
}

std::string HostSystem::ProgramFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Empty when the link cannot be read, as where /proc is not mounted.
  return error ? std::string() : program.parent_path().string();
}

}  // namespace meresszim
