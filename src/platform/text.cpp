/*
 * Folds case for ASCII only: LowerAscii changes A to Z and nothing else. Bytes of non-ASCII UTF-8
 * letters compare exactly, and strings of different lengths never compare equal.
 */
#include "platform/text.h"

#include <algorithm>

namespace meresszim {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), LowerAscii);
  return lower;
}

}  // namespace meresszim
