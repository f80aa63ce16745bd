// The blobs of a data file's chunks; see sqlite_chunks.h.
#include "statfile/sqlite_chunks.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace meresszim::statfile {
namespace {

// The cells are copied straight between memory and the blob, so the stored little-endian layout
// holds only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "cells are stored as little-endian doubles");

// Every NaN cell is stored as this one bit pattern, whatever sign or payload it had in memory.
constexpr std::uint64_t kMissingBits = 0x7FF8000000000000ULL;

}  // namespace

void EncodeChunk(const Column& column, std::int32_t first, std::int32_t count,
                 std::vector<unsigned char>& out) {
  out.clear();
  if (column.kind == ColumnKind::Number) {
    out.resize(std::size_t(count) * 8);
    // All cells are copied at once and the NaN ones are overwritten afterwards; three cells make
    // 24 bytes.
    std::memcpy(out.data(), column.numbers.data() + first, out.size());
    for (std::int32_t i = 0; i < count; ++i) {
      if (std::isnan(column.numbers[std::size_t(first + i)]))
        std::memcpy(out.data() + std::size_t(i) * 8, &kMissingBits, 8);
    }
    return;
  }
  // Each text is written as a four-byte length and then its bytes, so "ab" becomes 02 00 00 00 61
  // 62.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string& text = column.texts[std::size_t(first + i)];
    const auto length = static_cast<std::uint32_t>(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&length);
    out.insert(out.end(), bytes, bytes + 4);
    out.insert(out.end(), text.begin(), text.end());
  }
}

bool DecodeChunk(const unsigned char* bytes, std::size_t size, std::int32_t count, Column& column) {
  if (column.kind == ColumnKind::Number) {
    if (size != std::size_t(count) * 8) return false;
    const std::size_t at = column.numbers.size();
    column.numbers.resize(at + std::size_t(count));
    if (size > 0) std::memcpy(column.numbers.data() + at, bytes, size);
    return true;
  }
  std::size_t at = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    // Because at never exceeds size, this subtraction cannot wrap, which at + 4 > size could.
    if (size - at < 4) return false;
    std::memcpy(&length, bytes + at, 4);
    at += 4;
    if (size - at < length) return false;
    column.texts.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
    at += length;
  }
  // Any bytes left over after count texts make the chunk invalid.
  return at == size;
}

}  // namespace meresszim::statfile
