// The text form of the registry store, described in docs/registry-format.md: sections
// "[ROOT\key\path]" followed by one line per value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace meresszim {

struct RegistryFileValue {
  std::string name;  // empty: the key's default value
  RegistryValueType type = RegistryValueType::String;
  std::string data;
  bool operator==(const RegistryFileValue&) const = default;
};

struct RegistryFileKey {
  RegistryRoot root = RegistryRoot::LocalMachine;
  std::string path;  // keys joined with "\", empty for the root itself
  std::vector<RegistryFileValue> values;
  bool operator==(const RegistryFileKey&) const = default;
};

struct RegistryFileContents {
  std::vector<RegistryFileKey> keys;
  bool operator==(const RegistryFileContents&) const = default;
};

class RegistryFileError final : public std::runtime_error {
 public:
  RegistryFileError(int line, const std::string& message);
  int line() const { return m_line; }

 private:
  int m_line = 0;
};

// Sections that name the same key (ignoring case) are merged; a later value replaces an
// earlier one of the same name.
RegistryFileContents ParseRegistryFile(std::string_view text);
std::string FormatRegistryFile(const RegistryFileContents& contents);

std::string_view RegistryRootName(RegistryRoot root);

// Keys joined with "\": no empty key names and no control characters.
bool IsValidRegistryKeyPath(std::string_view path);

}  // namespace meresszim
