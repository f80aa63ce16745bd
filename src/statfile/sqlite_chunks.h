// How a data file stores a variable's values: in blocks ("chunks") of kChunkCases cases, each a
// blob of little-endian doubles (a missing value as the one quiet NaN) or, for a text column, of
// texts each after its length. Private to the store.
#pragma once

#include <cstdint>
#include <vector>

#include "statfile/dataset.h"

namespace meresszim::statfile {

inline constexpr std::int32_t kChunkCases = 4096;  // cases per stored block of a variable

inline std::int32_t ChunkCount(std::int32_t caseCount) {
  return static_cast<std::int32_t>((std::int64_t(caseCount) + kChunkCases - 1) / kChunkCases);
}

// The blob of the `count` cases of `column` from case `first` (counted from 0), into `out`.
void EncodeChunk(const Column& column, std::int32_t first, std::int32_t count, std::vector<unsigned char>& out);

// Appends one stored chunk of `count` cases to the column; false when the bytes do not hold them.
bool DecodeChunk(const unsigned char* bytes, std::size_t size, std::int32_t count, Column& column);

}  // namespace meresszim::statfile
