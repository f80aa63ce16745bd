// Rules for variable names shared by every format: UTF-8 without NUL, at most kStaMaxNameBytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace meresszim::statfile {

// At most kStaMaxNameBytes of valid UTF-8 without NUL.
bool IsValidName(std::string_view name);
// The longest prefix of valid UTF-8 `text` that fits in `maxBytes` without cutting a character.
// Whether two names are the same when ASCII letters are compared without their case, as SPSS
// compares names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

}  // namespace meresszim::statfile
