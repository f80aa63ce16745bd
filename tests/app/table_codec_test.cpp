// The encoded form of the configuration table: it decodes to the same texts, and it holds
// none of them readably.
#include "app/table_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/errors.h"

namespace meresszim {
namespace {

// The entries cover both ends of the key range, a comma decimal, accented multi-byte text that
// itself holds a comma, and an empty text. A round trip therefore has to keep texts of each of
// these kinds exactly as they were.
const ConfigurationTable kTable{
    {0, "3"}, {101, "4,3"}, {102, "Ötödik, ékezetes szöveg"}, {999, ""}, {65535, "x"}};

TEST(TableCodec, RoundTripsEveryEntry) {
  // The four keys are spread across the 64-bit range. Each key must give back the identical entry
  // list. An empty byte vector decodes to an empty table rather than throwing.
  for (const std::uint64_t key : {0ULL, 1ULL, 0x0123456789ABCDEFULL, ~0ULL}) {
    const ConfigurationTable decoded = DecodeConfigurationTable(EncodeConfigurationTable(kTable, key), key);
    EXPECT_EQ(decoded.Entries(), kTable.Entries()) << key;
  }
  EXPECT_TRUE(DecodeConfigurationTable({}, 7).Entries().empty());
}

TEST(TableCodec, EncodedBytesHoldNoText) {
  const std::vector<std::uint8_t> encoded = EncodeConfigurationTable(kTable, 0x5EED);
  const std::string bytes(encoded.begin(), encoded.end());
  for (const auto& [key, text] : kTable.Entries()) {
    // Texts shorter than three bytes ("3", "" and "x") are skipped, since such short runs can turn
    // up in encoded bytes by chance.
    if (text.size() >= 3) {
      EXPECT_EQ(bytes.find(text), std::string::npos) << key;
    }
  }
  // The key has to change the encoding; otherwise every key would produce the same bytes.
  EXPECT_NE(EncodeConfigurationTable(kTable, 1), EncodeConfigurationTable(kTable, 2));
}

TEST(TableCodec, DamagedBytesAreAnError) {
  const std::vector<std::uint8_t> encoded = EncodeConfigurationTable(kTable, 42);
  // Cuts at 1, 3 and 6 bytes, and one byte short of the whole. Each prefix must throw
  // RunTimeError, even the one that lacks only its last byte, rather than yield a partial table.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{6}, encoded.size() - 1}) {
    const std::vector<std::uint8_t> shortened(encoded.begin(),
                                              encoded.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(DecodeConfigurationTable(shortened, 42), RunTimeError) << cut;
  }
}

}  // namespace
}  // namespace meresszim
