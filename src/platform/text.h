// Case rules of the platform's 8-bit names: letters compare without regard to case in the
// ASCII range only, as the system code page does for the names the help class handles.
#pragma once

#include <string>
#include <string_view>

namespace meresszim {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

}  // namespace meresszim
