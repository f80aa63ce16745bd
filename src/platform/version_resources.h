// Version resources of Windows executables (GetFileVersionInfoA and VerQueryValueA on the
// root block "\"): the fixed file-version information of a DLL or OCX, read from the
// RT_VERSION resource of its PE image.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace meresszim {

struct FixedFileInfo {
  std::uint32_t fileVersionMS = 0;  // major in the high half, minor in the low half
  std::uint32_t fileVersionLS = 0;  // build in the high half, revision in the low half
};

class VersionResources {
 public:
  virtual ~VersionResources() = default;
  // None when the file cannot be read or carries no version information.
  virtual std::optional<FixedFileInfo> GetFixedFileInfo(const std::string& path) = 0;
};

class PeVersionResources final : public VersionResources {
 public:
  std::optional<FixedFileInfo> GetFixedFileInfo(const std::string& path) override;
};

#ifdef _WIN32
// Windows' own GetFileVersionInfoW and VerQueryValueW.
class WindowsVersionResources final : public VersionResources {
 public:
  std::optional<FixedFileInfo> GetFixedFileInfo(const std::string& path) override;
};
#endif

// Every offset and count of the image is checked against the image's size before it is used.
std::optional<FixedFileInfo> ReadFixedFileInfo(std::istream& image);

}  // namespace meresszim
