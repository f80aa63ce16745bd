// The configuration table as the program stores it. The model is the exercise's answer, so no
// text of it may be readable in the program's file: the model-table compiler encodes the table
// at build time, and ModelConfiguration() decodes it at start-up into the same table of texts.
//
// Plain form: for every entry in key order, the key and the text's length (two bytes each,
// little-endian) and the text's bytes. Encoded form: the plain form XOR a SplitMix64 keystream
// started from a key that each build draws at random.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/configuration.h"

namespace meresszim {

std::vector<std::uint8_t> EncodeConfigurationTable(const ConfigurationTable& table, std::uint64_t key);

// Throws RunTimeError when the bytes do not hold a whole table.
ConfigurationTable DecodeConfigurationTable(std::span<const std::uint8_t> encoded, std::uint64_t key);

}  // namespace meresszim
