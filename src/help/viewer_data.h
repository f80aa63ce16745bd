// How the help class hands its strings and structures to the viewer's HtmlHelpA, shared by the
// display commands and the text popups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace meresszim::help_detail {

// Strings reach the viewer as pointers: an absent string as null, an empty one as "".
inline const char* PointerOrNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

inline std::uintptr_t AsData(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace meresszim::help_detail
