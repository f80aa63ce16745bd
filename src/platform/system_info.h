// System services of the platform as the help class uses them: the system version
// (GetVersionExA), environment expansion (ExpandEnvironmentStringsA) and the program's folder.
#pragma once

#include <cstdint>
#include <string>

namespace meresszim {

// The platform id of the system version. Windows reports its two families; other systems
// report Posix, a value that no Windows version uses.
enum class OsPlatform : std::uint32_t { Windows9x = 1, WindowsNT = 2, Posix = 0x100 };

struct OsVersionInfo {
  OsPlatform platformId = OsPlatform::Posix;
  std::uint32_t majorVersion = 0;
  std::uint32_t minorVersion = 0;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual OsVersionInfo GetVersionEx() = 0;
  // Replaces every %NAME% of a set environment variable by its value; others stay as written.
  virtual std::string ExpandEnvironmentStrings(const std::string& text) = 0;
  // The folder of the running program, without a trailing separator.
  virtual std::string ProgramFolder() = 0;
};

class HostSystem final : public SystemInfo {
 public:
  OsVersionInfo GetVersionEx() override;
  std::string ExpandEnvironmentStrings(const std::string& text) override;
  std::string ProgramFolder() override;
};

}  // namespace meresszim
