// Text in a Windows code page to and from UTF-8 on POSIX systems, through iconv; the user's
// locale tells which code page plain text is in. See system_calls.h.
#include "statfile/system_calls.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace meresszim::statfile {
namespace {

// iconv's name of Windows' code page number.
std::string IconvName(unsigned codePage) {
  if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
  switch (codePage) {
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: return "CP" + std::to_string(codePage);
  }
}

// Windows' number of a locale's codeset as glibc names it; 0 for UTF-8, ASCII and what has none.
unsigned CodePageOfCodeset(std::string name) {
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (name.starts_with("ISO-8859-") || name.starts_with("ISO8859-")) {
    const int part = std::atoi(name.c_str() + name.find('-', 4) + 1);
    if (part == 13) return 28603;
    if (part == 15) return 28605;
    if (part >= 1 && part <= 9) return 28590 + unsigned(part);
    return 0;
  }
  if (name == "KOI8-R") return 20866;
  if (name == "KOI8-U") return 21866;
  for (const char* prefix : {"CP", "WINDOWS-"}) {
    if (name.starts_with(prefix)) {
      const int number = std::atoi(name.c_str() + std::strlen(prefix));
      if (number > 0 && number != 65001) return unsigned(number);
    }
  }
  return 0;
}

// iconv's converter from `from` to `to`, kept for the thread: opening one costs more than
// converting a cell, and the writer checks every text cell that goes beyond ASCII.
iconv_t Converter(const std::string& to, const std::string& from) {
  struct Kept {
    std::string to, from;
    iconv_t converter = iconv_t(-1);
    ~Kept() {
      if (converter != iconv_t(-1)) ::iconv_close(converter);
    }
  };
  thread_local Kept kept[2];  // one each way
  Kept& slot = kept[to == "UTF-8" ? 0 : 1];
  if (slot.converter != iconv_t(-1) && slot.to == to && slot.from == from) {
    ::iconv(slot.converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return slot.converter;
  }
  if (slot.converter != iconv_t(-1)) ::iconv_close(slot.converter);
  slot.converter = ::iconv_open(to.c_str(), from.c_str());
  slot.to = to;
  slot.from = from;
  return slot.converter;
}

// One iconv conversion of a whole text, into `out` directly. `onInvalid` is asked about input
// iconv cannot convert: it appends what stands for it to `stand` and returns how many input
// bytes that takes, or 0 to fail.
template <class OnInvalid>
bool Convert(const std::string& to, const std::string& from, std::string_view input, std::string& out,
             std::size_t* at, OnInvalid onInvalid) {
  const iconv_t converter = Converter(to, from);
  if (converter == iconv_t(-1)) {
    out.clear();
    if (at != nullptr) *at = 0;
    return false;
  }
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  out.resize(std::max<std::size_t>(input.size() + input.size() / 8, 64));
  std::size_t used = 0;
  std::string stand;
  bool ok = true;
  while (inLeft > 0) {
    char* outAt = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t done = ::iconv(converter, &in, &inLeft, &outAt, &outLeft);
    used = out.size() - outLeft;
    if (done != std::size_t(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    stand.clear();
    const std::size_t skipped = errno == EILSEQ ? onInvalid(std::string_view(in, inLeft), stand) : 0;
    if (skipped == 0) {
      if (at != nullptr) *at = std::size_t(in - input.data());
      ok = false;
      break;
    }
    if (out.size() - used < stand.size()) out.resize(out.size() * 2 + stand.size());
    std::memcpy(out.data() + used, stand.data(), stand.size());
    used += stand.size();
    in += skipped;
    inLeft -= skipped;
  }
  out.resize(used);
  return ok;
}

}  // namespace

bool CodePageToUtf8(unsigned codePage, std::string_view bytes, std::string& out, std::size_t* at) {
  return Convert("UTF-8", IconvName(codePage), bytes, out, at, [](std::string_view rest, std::string& to) {
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (byte < 0x80 || byte > 0x9F) return std::size_t{0};
    to += '\xC2';  // the C1 control U+0080 … U+009F
    to += char(byte);
    return std::size_t{1};
  });
}

bool Utf8ToCodePage(unsigned codePage, std::string_view utf8, std::string& out, std::size_t* at) {
  return Convert(IconvName(codePage), "UTF-8", utf8, out, at, [](std::string_view rest, std::string& to) {
    if (rest.size() < 2 || rest[0] != '\xC2' || static_cast<unsigned char>(rest[1]) > 0x9F) return std::size_t{0};
    to += rest[1];
    return std::size_t{2};
  });
}

unsigned AnsiCodePage() {
  // The user's locale as the environment names it, whatever the program set for itself; asked
  // once, since loading a locale costs more than reading a small file.
  static const unsigned codePage = [] {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (user == locale_t(0)) return 1250u;
    const unsigned named = CodePageOfCodeset(::nl_langinfo_l(CODESET, user));
    ::freelocale(user);
    return named != 0 ? named : 1250u;
  }();
  return codePage;
}

}  // namespace meresszim::statfile
