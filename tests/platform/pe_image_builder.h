// Builds small Windows PE images byte by byte: one ".rsrc" section whose resource directory
// holds a VS_VERSIONINFO with the file version the test chooses.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace meresszim::testing {

// The file version the image carries, whether the optional header takes the PE32+ layout, and the
// type id of the one resource entry.
struct PeImageOptions {
  std::uint16_t major = 1;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
  bool pe32Plus = false;
  std::uint32_t resourceType = 16;  // RT_VERSION; another type leaves the file without version
};

class ByteImage final {
 public:
  explicit ByteImage(std::size_t size) : m_bytes(size, '\0') {}
  // Writes the low bytes of value, least significant first; at() throws on an offset past the end,
  // so a wrong offset fails loudly.
  void Put(std::size_t offset, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      m_bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
  }
  void Put16(std::size_t offset, std::uint32_t value) { Put(offset, value, 2); }
  void Put32(std::size_t offset, std::uint32_t value) { Put(offset, value, 4); }
  void PutText(std::size_t offset, const std::string& text) { m_bytes.replace(offset, text.size(), text); }
  const std::string& bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Lays out a 0x400-byte image with headers from offset 0 and the resource section at file offset
// 0x200 mapped to RVA 0x1000, so RVA r lies at file offset 0x200 + (r - 0x1000).
inline std::string BuildPeImage(const PeImageOptions& options) {
  constexpr std::size_t PeHeader = 0x40;
  constexpr std::size_t FileHeader = PeHeader + 4;
  constexpr std::size_t OptionalHeader = FileHeader + 20;
  constexpr std::size_t SectionData = 0x200;
  constexpr std::uint32_t SectionRva = 0x1000;
  constexpr std::uint32_t SectionSize = 0x200;
  const std::size_t directories = options.pe32Plus ? 112 : 96;
  const std::size_t optionalSize = directories + 16 * 8;
  // For PE32 the optional header starts at 0x58 and is 96 + 16 * 8 = 224 bytes long, so the
  // section table begins at 0x138.
  const std::size_t sectionTable = OptionalHeader + optionalSize;

  ByteImage image(SectionData + SectionSize);
  image.PutText(0, "MZ");
  image.Put32(0x3C, PeHeader);
  image.PutText(PeHeader, std::string("PE\0\0", 4));
  image.Put16(FileHeader, options.pe32Plus ? 0x8664 : 0x14C);
  image.Put16(FileHeader + 2, 1);
  image.Put16(FileHeader + 16, static_cast<std::uint32_t>(optionalSize));
  image.Put16(FileHeader + 18, 0x2102);
  image.Put16(OptionalHeader, options.pe32Plus ? 0x20B : 0x10B);
  image.Put32(OptionalHeader + directories - 4, 16);
  // Directory 2 is the resource entry, with size 0xB4: 0x58 bytes of directory tables plus the
  // 92-byte version block.
  image.Put32(OptionalHeader + directories + 2 * 8, SectionRva);
  image.Put32(OptionalHeader + directories + 2 * 8 + 4, 0xB4);

  image.PutText(sectionTable, ".rsrc");
  image.Put32(sectionTable + 8, 0xB4);
  image.Put32(sectionTable + 12, SectionRva);
  image.Put32(sectionTable + 16, SectionSize);
  image.Put32(sectionTable + 20, SectionData);

  // Type, name and language directories, one numbered entry each, then the data entry.
  const std::size_t resources = SectionData;
  // Each directory is a 16-byte header whose last word counts numbered entries, followed by one
  // 8-byte entry, so the three sit 0x18 apart.
  image.Put16(resources + 14, 1);
  image.Put32(resources + 16, options.resourceType);
  // The high bit marks an entry that leads to a further directory, and the low bits give its
  // offset in the section.
  image.Put32(resources + 20, 0x80000000 | 0x18);
  image.Put16(resources + 0x18 + 14, 1);
  image.Put32(resources + 0x18 + 16, 1);
  image.Put32(resources + 0x18 + 20, 0x80000000 | 0x30);
  image.Put16(resources + 0x30 + 14, 1);
  image.Put32(resources + 0x30 + 16, 0x409);
  image.Put32(resources + 0x30 + 20, 0x48);
  // The version block's RVA, 0x1000 + 0x58, places it right after the data entry.
  image.Put32(resources + 0x48, SectionRva + 0x58);
  image.Put32(resources + 0x48 + 4, 92);

  const std::size_t version = resources + 0x58;
  image.Put16(version, 92);
  // The block is 92 bytes and its value 52. The key with its terminator fills bytes 6 to 37,
  // padding moves the value to 40, and 40 + 52 = 92.
  image.Put16(version + 2, 52);
  const std::string key = "VS_VERSION_INFO";
  for (std::size_t i = 0; i < key.size(); ++i)
    image.Put16(version + 6 + 2 * i, static_cast<unsigned char>(key[i]));
  image.Put32(version + 40, 0xFEEF04BD);
  image.Put32(version + 44, 0x00010000);
  // Major 5 and minor 50 pack to 0x50032.
  image.Put32(version + 48, (std::uint32_t{options.major} << 16) | options.minor);
  image.Put32(version + 52, (std::uint32_t{options.build} << 16) | options.revision);
  return image.bytes();
}

inline void WritePeImage(const std::string& path, const PeImageOptions& options) {
  std::ofstream(path, std::ios::binary) << BuildPeImage(options);
}

}  // namespace meresszim::testing
