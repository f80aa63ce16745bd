// Escaping texts for messages; see shown_text.h.
#include "statfile/shown_text.h"

#include <cstdio>

#include "statfile/names.h"

namespace meresszim::statfile {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 when it is not one.
std::size_t SequenceLength(std::string_view text) {
  // Lead bytes 0x80–0xC1 and 0xF5–0xFF start no sequence. The bytes counted from a valid lead are
  // checked as a whole by Utf8ErrorOffset.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || length > text.size()) return 0;
  return Utf8ErrorOffset(text.substr(0, length)) == std::string_view::npos ? length : 0;
}

// Expects a sequence already checked by SequenceLength. For example, C3 A9 gives (0x03 << 6) |
// 0x29 = 0xE9, "é".
char32_t CodePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

// The Unicode bidirectional embedding, override and isolate controls, which could reorder the text
// around them in a message.
bool Reorders(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

std::string Escape(const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// Valid characters are kept except for controls, C1 controls and reordering marks. Bytes that are
// not UTF-8 become \xNN. For example, "a\tb" followed by the byte FF becomes a\tb\xff.
std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    if (length == 0) {  // a byte that is not UTF-8
      shown += Escape("\\x%02x", static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    const char32_t c = CodePoint(text.substr(0, length));
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      shown += Escape("\\x%02x", unsigned(c));
    } else if ((c >= 0x80 && c < 0xA0) || Reorders(c)) {
      shown += Escape("\\u%04x", unsigned(c));
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

}  // namespace meresszim::statfile
