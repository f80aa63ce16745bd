// File-system services of the platform as the help class uses them: the first-match search
// (FindFirstFileA with its FindClose) and the long form of a path (GetLongPathName).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meresszim {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The name (without folder) of the first entry that matches the pattern, or none. Any entry
  // counts, folders included; "*" and "?" are wildcards in the last part of the pattern.
  virtual std::optional<std::string> FindFirstFile(const std::string& pattern) = 0;
  // The path with every short name replaced by its long name; none when it does not exist.
  virtual std::optional<std::string> GetLongPathName(const std::string& path) = 0;
};

// The host's own file system. Names are compared as the host compares them: case-sensitively
// on Linux, where every name is already its long name; on Windows by its own calls.
class HostFileSystem final : public FileSystem {
 public:
  std::optional<std::string> FindFirstFile(const std::string& pattern) override;
  std::optional<std::string> GetLongPathName(const std::string& path) override;
};

// "*" matches any run of characters, "?" any one character.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace meresszim
