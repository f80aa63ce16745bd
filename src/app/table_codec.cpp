/*
 * Turns the configuration table into bytes and back. Each entry is laid out as key, length and
 * text, then every byte is XORed with a keystream started from the key. Decoding runs the same XOR
 * before it parses.
 */
#include "app/table_codec.h"

#include <limits>

#include "model/errors.h"
#include "model/noise_generator.h"

namespace meresszim {

namespace {

// Hands out the bytes of successive SplitMix64 words, lowest byte first. Because used_ starts at
// 8, the first Next draws a word, so stream byte 0 is the low byte of the first word and byte 8
// comes from the second word.
class Keystream final {
 public:
  explicit Keystream(std::uint64_t key) : state_(key) {}

  std::uint8_t Next() {
    if (used_ == 8) {
      word_ = SplitMix64Next(state_);
      used_ = 0;
    }
    return static_cast<std::uint8_t>(word_ >> (8 * used_++));
  }

 private:
  std::uint64_t state_;
  std::uint64_t word_ = 0;
  int used_ = 8;
};

void PutUint16(std::vector<std::uint8_t>& bytes, std::size_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::vector<std::uint8_t> EncodeConfigurationTable(const ConfigurationTable& table, std::uint64_t key) {
  std::vector<std::uint8_t> bytes;
  for (const auto& [entryKey, text] : table.Entries()) {
    // A text of 65536 bytes or more could not be described by the two-byte length, so it is
    // refused before anything is written.
    if (text.size() > std::numeric_limits<std::uint16_t>::max())
      throw RunTimeError("A konfiguráció " + std::to_string(entryKey) + ". kulcsának szövege túl hosszú");
    PutUint16(bytes, entryKey);
    PutUint16(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  Keystream stream(key);
  for (std::uint8_t& byte : bytes) byte ^= stream.Next();
  return bytes;
}

ConfigurationTable DecodeConfigurationTable(std::span<const std::uint8_t> encoded, std::uint64_t key) {
  std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
  Keystream stream(key);
  for (std::uint8_t& byte : bytes) byte ^= stream.Next();

  std::map<std::uint16_t, std::string> entries;
  std::size_t at = 0;
  const auto uint16At = [&bytes](std::size_t pos) {
    return static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
  };
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) throw RunTimeError("A beépített konfiguráció sérült");
    const std::uint16_t entryKey = uint16At(at);
    const std::size_t length = uint16At(at + 2);
    at += 4;
    if (bytes.size() - at < length) throw RunTimeError("A beépített konfiguráció sérült");
    // A key seen twice keeps its last text, and an empty input gives an empty table.
    entries[entryKey].assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
  }
  return ConfigurationTable(std::move(entries));
}

}  // namespace meresszim
