// The string table stored with the running program, looked up by number (LoadResString).
// The help class reads it for text popups whose source is a string resource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace meresszim {

class StringResources {
 public:
  virtual ~StringResources() = default;
  // The text of entry id, or none when the program holds no such entry.
  virtual std::optional<std::string> LoadResString(std::int32_t id) const = 0;
};

}  // namespace meresszim
