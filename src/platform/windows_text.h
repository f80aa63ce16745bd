// UTF-8, the program's text, to and from UTF-16, the text of Windows' own calls.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace meresszim {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace meresszim

#endif
