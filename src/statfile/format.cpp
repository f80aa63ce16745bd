/*
 * Reads and writes the data file's bytes: a 64-byte header, a names table of length-prefixed UTF-8
 * names, and records of 8-byte cells, one cell per variable and one record per case. ReadLayout
 * checks a whole image before any of its offsets are trusted. PlanLayout, WriteHeader and
 * EncodeNames build the pieces of a new file. StoreCaseCount and StoreNamesTable publish a change
 * to a mapped file, so the records or table they cover must already be written when they are
 * called. The cell helpers turn every NaN into the one missing marker and turn it back into
 * kStaMissing.
 */
#include "statfile/format.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace meresszim::statfile {

// The format is little-endian and the records are used in place through the mapping; a
// big-endian port would need byte swaps in the loads and stores below.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::byte kMagic[8] = {std::byte{0x89}, std::byte{'S'},  std::byte{'T'},  std::byte{'A'},
                                 std::byte{'\r'}, std::byte{'\n'}, std::byte{0x1A}, std::byte{'\n'}};
// Header map, as read here and checked by ReservedBytesAreZero: version in bytes 8-9, variable
// count in 10-11, reserved 12-15, case count 16-19, reserved 20-23, data offset 24-31, names
// offset 32-35 and length 36-39, reserved 40-63.
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kVarCountOffset = 10;
constexpr std::size_t kCaseCountOffset = 16;
constexpr std::size_t kDataOffsetOffset = 24;
constexpr std::size_t kNamesTableOffset = 32;  // offset and length, changed as one 8-byte unit
constexpr std::uint64_t kMissingBits = 0x7FF8'0000'0000'0000;
// Spare bytes in the names region beyond twice the table, for renames that lengthen names.
constexpr std::uint64_t kNamesSlack = 256;

// memcpy lets a field be read at any offset without alignment or aliasing trouble; values come out
// in native order, which the static_assert fixes as little-endian.
template <class T>
T Load(const std::byte* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void Store(std::byte* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

bool ReservedBytesAreZero(std::span<const std::byte> header) {
  const auto isZero = [](std::byte b) { return b == std::byte{0}; };
  return std::all_of(header.begin() + 12, header.begin() + 16, isZero) &&
         std::all_of(header.begin() + 20, header.begin() + 24, isZero) &&
         std::all_of(header.begin() + 40, header.begin() + kHeaderSize, isZero);
}

// Each lead byte fixes the sequence length, and each continuation byte adds six bits. For "é" (C3
// A9), C3 gives length 2 and code 0x03, then (0x03<<6)|0x29 = 0xE9, which is at least 0x80. The
// overlong C0 80 gives code 0 and is refused. Stray continuation bytes (80-BF) and F8-FF as a lead
// fall to the else branch.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

// A file without the magic is kNotDataFile, so another kind of file is told apart from a damaged
// one. Anything after the magic that fails is kCorrupt or kUnsupportedVersion. `layout` and
// `names` are assigned only on success.
StaError ReadLayout(std::span<const std::byte> file, Layout& layout, std::vector<std::string>& names) {
  if (file.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::end(kMagic), file.begin())) {
    return StaError::kNotDataFile;
  }
  if (file.size() < kHeaderSize) return StaError::kCorrupt;
  const std::byte* header = file.data();
  if (Load<std::uint16_t>(header + kVersionOffset) != kFormatVersion) return StaError::kUnsupportedVersion;
  if (!ReservedBytesAreZero(file.first(kHeaderSize))) return StaError::kCorrupt;

  const auto varCount = Load<std::uint16_t>(header + kVarCountOffset);
  const auto caseCount = Load<std::uint32_t>(header + kCaseCountOffset);
  const auto dataOffset = Load<std::uint64_t>(header + kDataOffsetOffset);
  const auto namesOffset = Load<std::uint32_t>(header + kNamesTableOffset);
  const auto namesLength = Load<std::uint32_t>(header + kNamesTableOffset + 4);
  // The names table must lie between the header and the first record, and records must start on a
  // cell boundary.
  if (varCount < 1 || varCount > std::uint16_t(kStaMaxVars) || caseCount > std::uint32_t(kStaMaxCases) ||
      dataOffset < kHeaderSize || dataOffset % kCellSize != 0 || namesOffset < kHeaderSize ||
      std::uint64_t(namesOffset) + namesLength > dataOffset) {
    return StaError::kCorrupt;
  }
  // dataOffset is checked first so that `file.size() - dataOffset` cannot wrap. The record bytes
  // are computed in 64 bits and may be fewer than what follows them, so trailing bytes after the
  // last record are accepted.
  if (dataOffset > file.size() ||
      std::uint64_t(caseCount) * varCount * kCellSize > file.size() - dataOffset) {
    return StaError::kCorrupt;
  }
  // Each name takes at least its 2-byte length, which bounds the allocation below.
  if (namesLength < std::uint64_t(varCount) * 2) return StaError::kCorrupt;

  std::vector<std::string> decoded;
  decoded.reserve(varCount);
  const std::span<const std::byte> table = file.subspan(namesOffset, namesLength);
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < varCount; ++i) {
    // `at` never passes table.size(), because every read first checks what remains, so these
    // subtractions cannot wrap.
    if (table.size() - at < 2) return StaError::kCorrupt;
    const auto length = Load<std::uint16_t>(table.data() + at);
    at += 2;
    if (length > kStaMaxNameBytes || table.size() - at < length) return StaError::kCorrupt;
    std::string name(reinterpret_cast<const char*>(table.data() + at), length);
    if (!IsValidName(name)) return StaError::kCorrupt;
    decoded.push_back(std::move(name));
    at += length;
  }
  // The table must be used exactly, so leftover bytes after the last name are corruption.
  if (at != table.size()) return StaError::kCorrupt;

  layout = Layout{.varCount = std::int16_t(varCount),
                  .caseCount = std::int32_t(caseCount),
                  .dataOffset = dataOffset,
                  .namesOffset = namesOffset,
                  .namesLength = namesLength};
  names = std::move(decoded);
  return StaError::kOk;
}

// Leaves room for two tables plus kNamesSlack, rounded up to a cell. With namesLength 100:
// 64+200+256 = 520, already a multiple of 8. With 101: 64+202+256 = 522, rounded up to 528.
Layout PlanLayout(std::int16_t varCount, std::int32_t caseCount, std::size_t namesLength) {
  const std::uint64_t namesEnd = kHeaderSize + 2 * std::uint64_t(namesLength) + kNamesSlack;
  return Layout{.varCount = varCount,
                .caseCount = caseCount,
                .dataOffset = (namesEnd + kCellSize - 1) / kCellSize * kCellSize,
                .namesOffset = std::uint32_t(kHeaderSize),
                .namesLength = std::uint32_t(namesLength)};
}

// The whole header is zeroed first so the reserved bytes pass ReservedBytesAreZero on reading. The
// file must be at least kHeaderSize bytes. The names table itself is not written here.
void WriteHeader(std::span<std::byte> file, const Layout& layout) {
  std::byte* header = file.data();
  std::fill_n(header, kHeaderSize, std::byte{0});
  std::copy(std::begin(kMagic), std::end(kMagic), header);
  Store<std::uint16_t>(header + kVersionOffset, kFormatVersion);
  Store<std::uint16_t>(header + kVarCountOffset, std::uint16_t(layout.varCount));
  Store<std::uint32_t>(header + kCaseCountOffset, std::uint32_t(layout.caseCount));
  Store<std::uint64_t>(header + kDataOffsetOffset, layout.dataOffset);
  Store<std::uint32_t>(header + kNamesTableOffset, layout.namesOffset);
  Store<std::uint32_t>(header + kNamesTableOffset + 4, layout.namesLength);
}

// Each name is its 2-byte length and then its bytes, with no separator. {"ab","c"} gives 02 00 61
// 62 01 00 63, 7 bytes, which matches the per-name walk in ReadLayout.
std::vector<std::byte> EncodeNames(const std::vector<std::string>& names) {
  std::size_t size = 0;
  for (const std::string& name : names) size += 2 + name.size();
  std::vector<std::byte> table(size);
  std::byte* at = table.data();
  for (const std::string& name : names) {
    Store<std::uint16_t>(at, std::uint16_t(name.size()));
    std::memcpy(at + 2, name.data(), name.size());
    at += 2 + name.size();
  }
  return table;
}

// Release order: the records a new case count covers, or the table a new descriptor points to,
// are in the file before the count or descriptor that makes them part of it.
void StoreCaseCount(std::span<std::byte> file, std::int32_t caseCount) {
  // The release store makes records written before this call visible no later than the count that
  // includes them.
  std::atomic_ref(*reinterpret_cast<std::uint32_t*>(file.data() + kCaseCountOffset))
      .store(std::uint32_t(caseCount), std::memory_order_release);
}

// Offset and length go in one 64-bit store, so no reader sees one new half with the other old. On
// little-endian the low half (offset) lands at byte 32 and the length at 36, where ReadLayout
// loads them.
void StoreNamesTable(std::span<std::byte> file, std::uint32_t offset, std::uint32_t length) {
  std::atomic_ref(*reinterpret_cast<std::uint64_t*>(file.data() + kNamesTableOffset))
      .store(std::uint64_t(length) << 32 | offset, std::memory_order_release);
}

// Any NaN payload found in a file reads back as kStaMissing, so callers need to test for only one
// value.
double LoadCell(const std::byte* cell) {
  const double value = std::bit_cast<double>(Load<std::uint64_t>(cell));
  return std::isnan(value) ? kStaMissing : value;
}

// Collapsing every NaN to kMissingBits gives missing cells one byte pattern on disk.
void StoreCell(std::byte* cell, double value) {
  Store<std::uint64_t>(cell, std::isnan(value) ? kMissingBits : std::bit_cast<std::uint64_t>(value));
}

// A trailing part shorter than a cell is left untouched.
void FillMissing(std::span<std::byte> cells) {
  for (std::size_t at = 0; at + kCellSize <= cells.size(); at += kCellSize) {
    Store<std::uint64_t>(cells.data() + at, kMissingBits);
  }
}

// The size test runs before the UTF-8 scan. An empty name passes.
bool IsValidName(std::string_view name) {
  return name.size() <= kStaMaxNameBytes && name.find('\0') == std::string_view::npos && IsValidUtf8(name);
}

// text[length] is the first byte not kept. Stepping back over continuation bytes makes the cut
// fall before a lead byte. For "aé" (61 C3 A9) with maxBytes 2, text[2] = A9 is a continuation
// byte, so the result is 1.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t length = maxBytes;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

}  // namespace meresszim::statfile
