// Paths as the program keeps them, UTF-8 text, to and from std::filesystem's paths. A path made
// from a plain std::string is read in the C library's code page, which on Windows is not UTF-8:
// "Árvíz" would name another file there. These conversions are right on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace meresszim {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace meresszim
