// Readers of the binary objects of a compiled help file; see chm_internal_files.h.
#include "helpviewer/chm_internal_files.h"

#include "helpviewer/html_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace meresszim {

namespace {

// #SYSTEM record codes.
constexpr std::uint16_t kSystemContentsFile = 0;
constexpr std::uint16_t kSystemIndexFile = 1;
constexpr std::uint16_t kSystemDefaultTopic = 2;
constexpr std::uint16_t kSystemTitle = 3;
constexpr std::uint16_t kSystemCompiledInfo = 4;  // begins with the project's locale identifier
constexpr std::uint16_t kSystemDefaultWindow = 5;

// Offsets of the fields of one #WINDOWS entry (the published window type layout).
constexpr qsizetype kWinName = 0x08;
constexpr qsizetype kWinValidMembers = 0x0C;
constexpr qsizetype kWinProperties = 0x10;
constexpr qsizetype kWinCaption = 0x14;
constexpr qsizetype kWinRect = 0x20;
constexpr qsizetype kWinNavWidth = 0x4C;
constexpr qsizetype kWinContents = 0x60;
constexpr qsizetype kWinIndex = 0x64;
constexpr qsizetype kWinFile = 0x68;
constexpr qsizetype kWinHome = 0x6C;
constexpr qsizetype kWinMinimumSize = 0x70;

// Bounds on what a help file may ask for. Real files hold a handful of window types, a few
// hundred context numbers and strings no longer than a path.
constexpr std::uint32_t kMaxWindowTypes = 256;
constexpr qsizetype kMaxContextNumbers = 65536;
constexpr qsizetype kMaxStringLength = 1024;

// fsValidMembers bits.
constexpr std::uint32_t kValidProperties = 1u << 1;
constexpr std::uint32_t kValidRect = 1u << 4;
constexpr std::uint32_t kValidNavWidth = 1u << 5;

std::optional<std::uint32_t> U32(const QByteArray& bytes, qsizetype offset) {
  if (offset < 0 || offset > bytes.size() - 4) {
    return std::nullopt;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const QByteArray& bytes, qsizetype offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

QString CString(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  return DecodeTextBytes(nul < 0 ? bytes : bytes.left(nul));
}

}  // namespace

SystemSettings ParseSystem(const QByteArray& system) {
  SystemSettings settings;
  qsizetype pos = 4;  // after the version number
  while (pos + 4 <= system.size()) {
    const std::uint16_t code = U16(system, pos);
    const std::uint16_t length = U16(system, pos + 2);
    pos += 4;
    if (length > system.size() - pos) {
      break;
    }
    const QByteArray data = system.mid(pos, length);
    pos += length;
    switch (code) {
      case kSystemContentsFile:
        settings.contentsFile = CString(data);
        break;
      case kSystemIndexFile:
        settings.indexFile = CString(data);
        break;
      case kSystemDefaultTopic:
        settings.defaultTopic = CString(data);
        break;
      case kSystemTitle:
        settings.title = CString(data);
        break;
      case kSystemDefaultWindow:
        settings.defaultWindow = CString(data);
        break;
      case kSystemCompiledInfo:
        settings.lcid = U32(data, 0).value_or(0);
        break;
      default:
        break;
    }
  }
  return settings;
}

QString StringAt(const QByteArray& strings, std::uint32_t offset) {
  if (offset == 0 || offset >= static_cast<std::uint32_t>(strings.size())) {
    return {};
  }
  const char* begin = strings.constData() + offset;
  const auto available = static_cast<std::size_t>(std::min(strings.size() - offset, kMaxStringLength));
  const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', available));
  return DecodeTextBytes(QByteArray(begin, nul != nullptr ? nul - begin : static_cast<qsizetype>(available)));
}

std::vector<WindowType> ParseWindows(const QByteArray& windows, const QByteArray& strings) {
  std::vector<WindowType> types;
  const std::uint32_t count = U32(windows, 0).value_or(0);
  const std::uint32_t entrySize = U32(windows, 4).value_or(0);
  if (entrySize < kWinMinimumSize || count > static_cast<std::uint32_t>((windows.size() - 8) / entrySize)) {
    return types;
  }
  for (std::uint32_t i = 0; i < std::min(count, kMaxWindowTypes); ++i) {
    const qsizetype base = 8 + static_cast<qsizetype>(i) * entrySize;
    const auto field = [&windows, base](qsizetype offset) { return U32(windows, base + offset).value_or(0); };
    const auto signedField = [&field](qsizetype offset) { return static_cast<std::int32_t>(field(offset)); };
    WindowType type;
    type.name = StringAt(strings, field(kWinName));
    type.caption = StringAt(strings, field(kWinCaption));
    type.contentsFile = StringAt(strings, field(kWinContents));
    type.indexFile = StringAt(strings, field(kWinIndex));
    type.defaultTopic = StringAt(strings, field(kWinFile));
    type.home = StringAt(strings, field(kWinHome));
    const std::uint32_t valid = field(kWinValidMembers);
    if ((valid & kValidProperties) != 0) {
      type.properties = field(kWinProperties);
    }
    if ((valid & kValidRect) != 0) {
      // In 64 bits: right - left of two 32-bit fields need not fit an int.
      const std::int64_t left = signedField(kWinRect);
      const std::int64_t top = signedField(kWinRect + 4);
      const std::int64_t right = signedField(kWinRect + 8);
      const std::int64_t bottom = signedField(kWinRect + 12);
      constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
      if (right > left && bottom > top && right - left <= kIntMax && bottom - top <= kIntMax) {
        type.position = QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                              static_cast<int>(bottom - top));
      }
    }
    if ((valid & kValidNavWidth) != 0) {
      type.navigationWidth = signedField(kWinNavWidth);
    }
    if (!type.name.isEmpty()) {
      types.push_back(std::move(type));
    }
  }
  return types;
}

// chmcmd stores each [ALIAS] target in #STRINGS as the full path of the source file on the
// machine that compiled the help file; HelpFile::TopicForContext maps it back to the stored
// file. The strings are read when a number is asked for, so that opening a file stays cheap.
std::map<std::uint32_t, std::uint32_t> ParseContextMap(const QByteArray& ivb) {
  std::map<std::uint32_t, std::uint32_t> topics;
  const qsizetype length =
      std::min({static_cast<qsizetype>(U32(ivb, 0).value_or(0)), ivb.size() - 4, kMaxContextNumbers * 8});
  for (qsizetype pos = 4; pos + 8 <= 4 + length; pos += 8) {
    topics.try_emplace(*U32(ivb, pos), *U32(ivb, pos + 4));
  }
  return topics;
}

QLocale LanguageOfLcid(std::uint32_t lcid) {
  // The primary language of a Windows locale identifier: the languages a help file of ours
  // or its neighbours is likely to be written in.
  static const std::map<std::uint32_t, QLocale::Language> kLanguages = {
      {0x05, QLocale::Czech},   {0x07, QLocale::German},    {0x09, QLocale::English},
      {0x0a, QLocale::Spanish}, {0x0c, QLocale::French},    {0x0e, QLocale::Hungarian},
      {0x10, QLocale::Italian}, {0x15, QLocale::Polish},    {0x18, QLocale::Romanian},
      {0x1b, QLocale::Slovak},  {0x24, QLocale::Slovenian}, {0x19, QLocale::Russian},
  };
  const auto language = kLanguages.find(lcid & 0x3ff);
  return language == kLanguages.end() ? QLocale() : QLocale(language->second);
}

}  // namespace meresszim
