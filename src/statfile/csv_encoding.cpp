// Telling a CSV file's encoding and converting between it and UTF-8. See csv_encoding.h.
#include "statfile/csv_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "statfile/csv_syntax.h"
#include "statfile/formats.h"
#include "statfile/names.h"
#include "statfile/system_calls.h"

namespace meresszim::statfile {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool IsAscii(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// How many bytes at the end of `text` are ASCII; eight at a time, as a whole file is looked at.
std::size_t AsciiTail(std::string_view text) {
  std::size_t start = text.size();
  for (; start >= 8; start -= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + start - 8, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (start > 0 && static_cast<unsigned char>(text[start - 1]) < 0x80) --start;
  return text.size() - start;
}

// UTF-16 text to UTF-8; the index of the first code unit that is not text (an unpaired
// surrogate, or half a unit at the end), or npos.
std::size_t Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
  };
  out.clear();
  out.reserve(units + units / 8);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t code = unit(i);
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0xD800 || code > 0xDFFF) {
      AppendUtf8(code, out);
    } else if (code <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      AppendUtf8(0x10000 + ((char32_t(code) - 0xD800) << 10) + (char32_t(unit(i + 1)) - 0xDC00), out);
      ++i;
    } else {
      return i;
    }
  }
  return bytes.size() % 2 == 0 ? std::string_view::npos : units;
}

// Valid UTF-8 to UTF-16; false on bytes that are not UTF-8.
bool Utf8ToUtf16(std::string_view text, bool bigEndian, std::string& out) {
  if (!IsValidUtf8(text)) return false;
  out.clear();
  out.reserve(text.size() * 2);
  const auto put = [&](char32_t unit) {
    const char high = char(unit >> 8);
    const char low = char(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
  }
  return true;
}

// The line of the byte at `offset`, counted by the line feeds before it.
std::string LineAt(std::string_view text, std::size_t offset) {
  return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

std::string HexByte(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// How many bytes at the end of `text` begin a character that goes on beyond it.
std::size_t UnfinishedTail(std::string_view text) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

StaError DecodeCsvText(std::string_view bytes, std::string& storage, std::string_view& text, CsvDialect& dialect,
                       std::string* detail) {
  dialect.codePage = 0;
  if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    const bool bigEndian = bytes.starts_with(kUtf16BeMark);
    dialect.encoding = bigEndian ? CsvEncoding::Utf16Be : CsvEncoding::Utf16Le;
    dialect.byteOrderMark = true;
    const std::string_view units = bytes.substr(2);
    if (const std::size_t bad = Utf16ToUtf8(units, bigEndian, storage); bad != std::string_view::npos) {
      return Fail(StaError::kCorrupt, detail,
                  LineAt(storage, storage.size()) + ": not UTF-16 text, although the file starts as UTF-16 does");
    }
    text = storage;
    return StaError::kOk;
  }
  // Any other text holds no NUL; a binary file is told before it is converted.
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
    return Fail(StaError::kNotDataFile, detail, "the file is not text: it holds NUL bytes");
  }
  dialect.encoding = CsvEncoding::Utf8;
  dialect.byteOrderMark = bytes.starts_with(kByteOrderMark);
  if (dialect.byteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  const std::size_t bad = Utf8ErrorOffset(bytes);
  if (bad == std::string_view::npos) {
    text = bytes;
    return StaError::kOk;
  }
  if (dialect.byteOrderMark) {
    return Fail(StaError::kCorrupt, detail,
                LineAt(bytes, bad) + ": byte " + HexByte(static_cast<unsigned char>(bytes[bad])) +
                    " is not UTF-8, although the file starts with UTF-8's byte-order mark");
  }
  // Not UTF-8: what a spreadsheet saves as plain CSV, in the code page of the system.
  dialect.encoding = CsvEncoding::CodePage;
  dialect.codePage = std::uint16_t(AnsiCodePage());
  // In Windows' single-byte code pages every ASCII byte stands for itself: the text after the
  // last byte beyond ASCII (most of a file whose header alone has such bytes) is copied as it is.
  std::string_view copied;
  if (dialect.codePage >= 1250 && dialect.codePage <= 1258) {
    copied = bytes.substr(bytes.size() - AsciiTail(bytes));
  }
  std::size_t at = 0;
  if (!CodePageToUtf8(dialect.codePage, bytes.substr(0, bytes.size() - copied.size()), storage, &at)) {
    return Fail(StaError::kCorrupt, detail,
                LineAt(bytes, at) + ": byte " + HexByte(static_cast<unsigned char>(bytes[std::min(at, bytes.size() - 1)])) +
                    " is neither UTF-8 nor text in " + EncodingName(dialect));
  }
  storage.reserve(storage.size() + copied.size());
  storage.append(copied);
  text = storage;
  return StaError::kOk;
}

std::string EncodingName(const CsvDialect& dialect) {
  switch (dialect.encoding) {
    case CsvEncoding::Utf8: return "UTF-8";
    case CsvEncoding::Utf16Le: return "UTF-16LE";
    case CsvEncoding::Utf16Be: return "UTF-16BE";
    case CsvEncoding::CodePage: break;
  }
  const unsigned page = dialect.codePage;
  if (page >= 1250 && page <= 1258) return "Windows-" + std::to_string(page);
  if (page >= 28591 && page <= 28599) return "ISO-8859-" + std::to_string(page - 28590);
  return "code page " + std::to_string(page);
}

bool Encodable(std::string_view text, const CsvDialect& dialect) {
  switch (dialect.encoding) {
    case CsvEncoding::Utf8: return true;
    case CsvEncoding::Utf16Le:
    case CsvEncoding::Utf16Be: return IsValidUtf8(text);
    case CsvEncoding::CodePage: break;
  }
  if (IsAscii(text)) return true;
  std::string ignored;
  return IsValidUtf8(text) && Utf8ToCodePage(dialect.codePage, text, ignored, nullptr);
}

bool CsvEncoder::Encode(std::string_view piece, bool last, std::string& out) {
  if (Passes()) {
    out.append(piece);
    return true;
  }
  if (!carry_.empty()) {
    joined_.assign(carry_);
    joined_.append(piece);
    piece = joined_;
  }
  const std::size_t tail = last ? 0 : UnfinishedTail(piece);
  const std::string_view whole = piece.substr(0, piece.size() - tail);
  const bool converted = dialect_.encoding == CsvEncoding::CodePage
                             ? Utf8ToCodePage(dialect_.codePage, whole, converted_, nullptr)
                             : Utf8ToUtf16(whole, dialect_.encoding == CsvEncoding::Utf16Be, converted_);
  // The carry is taken from the piece before it is overwritten: the piece may be joined_ itself.
  std::string rest(piece.substr(piece.size() - tail));
  carry_.swap(rest);
  if (!converted) return false;
  out.append(converted_);
  return true;
}

}  // namespace meresszim::statfile
