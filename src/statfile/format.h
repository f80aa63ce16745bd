// The on-disk layout of a data file (docs/statfile-format.md): the header, the table of variable
// names and the records. Works on bytes only; the file handling lives in sta_file.cpp and the
// operating system in mapped_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statfile/statfile.h"

namespace meresszim::statfile {

inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kCellSize = 8;

struct Layout final {
  std::int16_t varCount = 0;
  std::int32_t caseCount = 0;
  std::uint64_t dataOffset = 0;   // first record
  std::uint32_t namesOffset = 0;  // the names table in use
  std::uint32_t namesLength = 0;

  std::uint64_t RecordSize() const { return std::uint64_t(varCount) * kCellSize; }
  std::uint64_t DataEnd(std::int64_t cases) const { return dataOffset + std::uint64_t(cases) * RecordSize(); }
  std::uint64_t CellOffset(std::int16_t var, std::int32_t caseNo) const {
    return DataEnd(caseNo - 1) + std::uint64_t(var - 1) * kCellSize;
  }
};

// Checks a whole file image and decodes its header and names. Every count and length is checked
// against the image's size before anything is allocated.
StaError ReadLayout(std::span<const std::byte> file, Layout& layout, std::vector<std::string>& names);

// The layout of a freshly written file: the names table first, with as much room again behind it
// so that renaming variables can write the next table beside the current one.
Layout PlanLayout(std::int16_t varCount, std::int32_t caseCount, std::size_t namesLength);

void WriteHeader(std::span<std::byte> file, const Layout& layout);
std::vector<std::byte> EncodeNames(const std::vector<std::string>& names);

// Single aligned stores, so that a process killed at any moment leaves the old or the new value.
void StoreCaseCount(std::span<std::byte> file, std::int32_t caseCount);
void StoreNamesTable(std::span<std::byte> file, std::uint32_t offset, std::uint32_t length);

double LoadCell(const std::byte* cell);
void StoreCell(std::byte* cell, double value);  // any NaN becomes the missing marker
void FillMissing(std::span<std::byte> cells);

// At most kStaMaxNameBytes of valid UTF-8 without NUL.
bool IsValidName(std::string_view name);
// The longest prefix of valid UTF-8 `text` that fits in `maxBytes` without cutting a character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

}  // namespace meresszim::statfile
