// Rules for variable names shared by every format: UTF-8 without NUL, at most kStaMaxNameBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meresszim::statfile {

// At most kStaMaxNameBytes of valid UTF-8 without NUL.
bool IsValidName(std::string_view name);
// Whether two names are the same when ASCII letters are compared without their case, as SPSS
// compares names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
// The name with its ASCII letters in lower case: equal for names SameNameIgnoringCase finds the
// same, for finding two of one name among many.
std::string FoldedName(std::string_view name);
// The longest prefix of valid UTF-8 `text` that fits in `maxBytes` without cutting a character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// Where `text` stops being valid UTF-8 (overlong forms, surrogates and values beyond Unicode are
// not); npos when it is valid throughout.
std::size_t Utf8ErrorOffset(std::string_view text);
inline bool IsValidUtf8(std::string_view text) { return Utf8ErrorOffset(text) == std::string_view::npos; }

// Appends the UTF-8 form of the code point `code` (at most U+10FFFF).
void AppendUtf8(char32_t code, std::string& out);

}  // namespace meresszim::statfile
