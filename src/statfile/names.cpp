/*
 * Checks and transforms variable names and other UTF-8 text: validating encodings with a fast
 * ASCII path, comparing and folding ASCII letter case, cutting text at a character boundary and
 * encoding code points. The functions share no state; IsValidName reaches Utf8ErrorOffset through
 * IsValidUtf8.
 */
#include "statfile/names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "statfile/status.h"

namespace meresszim::statfile {

std::size_t Utf8ErrorOffset(std::string_view text) {
  const char* const data = text.data();
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, most of any CSV file, are skipped eight bytes at a time.
    while (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      // With no byte's high bit set, all eight bytes are ASCII; memcpy reads the word without
      // needing aligned memory.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i == text.size()) break;
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so the offset of C0 is
      // returned.
      length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
      return i;
    }
    // A sequence cut short by the end of the text is reported at its lead byte.
    if (text.size() - i < length) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += length;
  }
  return std::string_view::npos;
}

bool IsValidName(std::string_view name) {
  return name.size() <= kStaMaxNameBytes && name.find('\0') == std::string_view::npos && IsValidUtf8(name);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Bytes of multi-byte characters are 0x80 or above, so only ASCII letters change and the byte
  // length stays the same.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return folded;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t length = maxBytes;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    // For U+00E9 this appends C3 A9.
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace meresszim::statfile
