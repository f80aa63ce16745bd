// libFuzzer target for the registry file's parser (src/platform/registry_file.*): any bytes parse
// or are refused with RegistryFileError; what parses holds only valid, distinct keys and values,
// and its text form parses back to the same contents, which format to the same text.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry_file.h"
#include "platform/text.h"

namespace {

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meresszim;
  RegistryFileContents contents;
  try {
    contents = ParseRegistryFile(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const RegistryFileError& error) {
    Require(error.line() >= 1);
    return 0;
  }
  // Sections naming one key are merged, and so are values of one name (both ignoring case).
  for (std::size_t k = 0; k < contents.keys.size(); ++k) {
    const RegistryFileKey& key = contents.keys[k];
    Require(IsValidRegistryKeyPath(key.path));
    for (std::size_t other = k + 1; other < contents.keys.size(); ++other)
      Require(key.root != contents.keys[other].root || !EqualsIgnoreCase(key.path, contents.keys[other].path));
    for (std::size_t v = 0; v < key.values.size(); ++v)
      for (std::size_t other = v + 1; other < key.values.size(); ++other)
        Require(!EqualsIgnoreCase(key.values[v].name, key.values[other].name));
  }
  // The file the program writes reads back as it was, byte for byte.
  const std::string text = FormatRegistryFile(contents);
  RegistryFileContents back;
  try {
    back = ParseRegistryFile(text);
  } catch (const RegistryFileError&) {
    Require(false);
  }
  Require(back == contents);
  Require(FormatRegistryFile(back) == text);
  return 0;
}
