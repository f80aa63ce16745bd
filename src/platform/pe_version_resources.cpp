/*
 * Reads a Windows executable's fixed file version straight from its bytes, without the platform's
 * version calls. PeImage checks the MZ and PE signatures, then reads the optional header's data
 * directories and the section table. It walks the resource tree from the RT_VERSION type to its
 * first name and first language. The data entry found there gives the RVA and size of the
 * VS_VERSIONINFO block; sections map it to a file offset, and its key and signature are checked.
 * Every read goes through ImageReader, which refuses any range past the stream's end, so a
 * truncated or malformed file yields none.
 */
#include <array>
#include <fstream>
#include <vector>

#include "platform/version_resources.h"

namespace meresszim {

namespace {

// Index of the resource table among the optional header's data directories.
constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint32_t VersionResourceType = 16;  // RT_VERSION
// High bit of a resource entry's target: set when it leads to another directory, clear when it
// leads to a data entry.
constexpr std::uint32_t SubdirectoryFlag = 0x80000000;
constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint64_t SectionHeaderSize = 40;
// VS_VERSIONINFO: three 16-bit fields, the key "VS_VERSION_INFO" in UTF-16 with its null,
// padding to 32 bits, then the 52 bytes of VS_FIXEDFILEINFO.
constexpr std::uint64_t VersionKeyOffset = 6;
constexpr std::u16string_view VersionKey = u"VS_VERSION_INFO";
// 6 header bytes plus 16 UTF-16 units of the key with its null make 38 bytes, padded to 40.
constexpr std::uint64_t FixedInfoOffset = 40;
constexpr std::uint64_t FixedInfoSize = 52;

// Assembles count bytes, least significant first, by walking from the last byte down: bytes BD 04
// EF FE give 0xFEEF04BD.
std::uint32_t LittleEndian(const char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

class ImageReader final {
 public:
  // The size is measured once by seeking to the end. A failed tellg gives size 0, so every later
  // read fails.
  explicit ImageReader(std::istream& image) : m_image(image) {
    m_image.seekg(0, std::ios::end);
    const auto end = m_image.tellg();
    m_size = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  }

  bool Read(std::uint64_t offset, char* out, std::uint64_t count) {
    // Tested as count > size - offset so that offset + count cannot overflow: with size 100,
    // offset 98 and count 4 is refused.
    if (offset > m_size || count > m_size - offset) return false;
    // Clears any eof or fail state from an earlier short read, which would otherwise make this
    // seek and read do nothing.
    m_image.clear();
    m_image.seekg(static_cast<std::streamoff>(offset));
    m_image.read(out, static_cast<std::streamsize>(count));
    return m_image.gcount() == static_cast<std::streamsize>(count);
  }

  std::optional<std::uint32_t> U16(std::uint64_t offset) { return Little(offset, 2); }
  std::optional<std::uint32_t> U32(std::uint64_t offset) { return Little(offset, 4); }
  std::uint64_t size() const { return m_size; }

 private:
  std::optional<std::uint32_t> Little(std::uint64_t offset, int bytes) {
    std::array<char, 4> raw{};
    if (!Read(offset, raw.data(), static_cast<std::uint64_t>(bytes))) return std::nullopt;
    return LittleEndian(raw.data(), bytes);
  }

  std::istream& m_image;
  std::uint64_t m_size = 0;
};

class PeImage final {
 public:
  explicit PeImage(std::istream& image) : m_reader(image) {}

  std::optional<FixedFileInfo> FixedInfo() {
    const auto resources = ResourceDirectoryRva();
    if (!resources) return std::nullopt;
    // Three levels: type, then the first name, then the first language, which holds the data.
    const auto names = Subdirectory(*resources, *resources, VersionResourceType);
    const auto dataEntry = names ? DataEntry(*resources, *names) : std::nullopt;
    if (!dataEntry) return std::nullopt;
    // A data entry holds the data's RVA and then its size. The block must be at least 92 bytes,
    // the header plus the fixed info.
    const auto dataRva = U32AtRva(*dataEntry);
    const auto dataSize = U32AtRva(*dataEntry + 4);
    if (!dataRva || !dataSize || *dataSize < FixedInfoOffset + FixedInfoSize) return std::nullopt;
    return VersionBlock(*dataRva);
  }

 private:
  // The RVA of the resource directory, after reading the section table.
  std::optional<std::uint64_t> ResourceDirectoryRva() {
    std::array<char, 2> mz{};
    // The DOS header starts with "MZ", and its dword at 0x3C gives the offset of the "PE\0\0"
    // signature.
    if (!m_reader.Read(0, mz.data(), mz.size()) || mz != std::array<char, 2>{'M', 'Z'}) return std::nullopt;
    const auto peOffset = m_reader.U32(0x3C);
    std::array<char, 4> signature{};
    if (!peOffset || !m_reader.Read(*peOffset, signature.data(), signature.size()) ||
        signature != std::array<char, 4>{'P', 'E', '\0', '\0'}) {
      return std::nullopt;
    }
    // The COFF header follows the 4-byte signature. It holds the section count at +2 and the
    // optional header's size at +16, and the optional header starts at +20.
    const std::uint64_t fileHeader = *peOffset + 4ULL;
    const auto sectionCount = m_reader.U16(fileHeader + 2);
    const auto optionalSize = m_reader.U16(fileHeader + 16);
    const std::uint64_t optionalHeader = fileHeader + 20;
    const auto magic = m_reader.U16(optionalHeader);
    if (!sectionCount || !optionalSize || !magic) return std::nullopt;
    // PE32 and PE32+ differ in where the data directories start.
    std::uint64_t directories = 0;
    // 0x10B marks PE32 and 0x20B PE32+. The data directories start 96 or 112 bytes into the
    // optional header, with their count in the dword just before.
    if (*magic == 0x10B) {
      directories = 96;
    } else if (*magic == 0x20B) {
      directories = 112;
    } else {
      return std::nullopt;
    }
    const auto directoryCount = m_reader.U32(optionalHeader + directories - 4);
    const std::uint64_t entry = directories + ResourceDirectoryIndex * 8;
    // The resource entry must be among the declared directories and inside the optional header's
    // stated size. Each entry is 8 bytes, RVA then size, so for PE32 it sits at 96 + 16 = 112.
    if (!directoryCount || *directoryCount <= ResourceDirectoryIndex || entry + 8 > *optionalSize) {
      return std::nullopt;
    }
    const auto rva = m_reader.U32(optionalHeader + entry);
    // A zero RVA means the image has no resources.
    if (!rva || *rva == 0) return std::nullopt;

    // The section table follows the optional header directly, at its stated size.
    const std::uint64_t table = optionalHeader + *optionalSize;
    // A count whose headers could not fit in the file is refused before reserving. The count is 16
    // bits, so the product cannot overflow.
    if (*sectionCount * SectionHeaderSize > m_reader.size()) return std::nullopt;
    m_sections.reserve(*sectionCount);
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
      const std::uint64_t header = table + i * SectionHeaderSize;
      // Each 40-byte header holds VirtualAddress at +12, SizeOfRawData at +16 and PointerToRawData
      // at +20.
      const auto address = m_reader.U32(header + 12);
      const auto rawSize = m_reader.U32(header + 16);
      const auto rawOffset = m_reader.U32(header + 20);
      if (!address || !rawSize || !rawOffset) return std::nullopt;
      m_sections.push_back({*address, *rawSize, *rawOffset});
    }
    return *rva;
  }

  // The file offset of count bytes at an RVA, when one section holds all of them in the file.
  std::optional<std::uint64_t> FileOffset(std::uint64_t rva, std::uint64_t count) const {
    for (const auto& section : m_sections) {
      // Only the raw bytes on disk count. A section at 0x3000 with 0x200 raw bytes holds 4 bytes
      // at RVA 0x31FC but not at 0x31FE.
      if (rva >= section.virtualAddress && rva - section.virtualAddress + count <= section.rawSize) {
        return section.rawOffset + (rva - section.virtualAddress);
      }
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> U32AtRva(std::uint64_t rva) {
    const auto offset = FileOffset(rva, 4);
    return offset ? m_reader.U32(*offset) : std::nullopt;
  }

  std::optional<std::uint32_t> U16AtRva(std::uint64_t rva) {
    const auto offset = FileOffset(rva, 2);
    return offset ? m_reader.U16(*offset) : std::nullopt;
  }

  // The target of the directory entry with the given id (or the first entry when no id is
  // given): an offset from the resource directory when it is a subdirectory, none otherwise.
  std::optional<std::uint32_t> EntryTarget(std::uint64_t directory, std::optional<std::uint32_t> id) {
    // A resource directory has a 16-byte header ending in its named and numbered entry counts. Its
    // 8-byte entries follow, named ones first.
    const auto named = U16AtRva(directory + 12);
    const auto numbered = U16AtRva(directory + 14);
    if (!named || !numbered) return std::nullopt;
    const std::uint64_t count = *named + *numbered;
    // A search by id skips the named entries, since numeric ids are only among the numbered ones.
    // With no id, the first entry of either kind is taken.
    for (std::uint64_t i = id ? *named : 0; i < count; ++i) {
      const std::uint64_t entry = directory + 16 + i * 8;
      const auto name = U32AtRva(entry);
      const auto target = U32AtRva(entry + 4);
      if (!name || !target) return std::nullopt;
      if (!id || *name == *id) return target;
    }
    return std::nullopt;
  }

  std::optional<std::uint64_t> Subdirectory(std::uint64_t resources, std::uint64_t directory,
                                            std::optional<std::uint32_t> id) {
    const auto target = EntryTarget(directory, id);
    // The type and name levels must lead to a further directory; a target without the flag is
    // refused here.
    if (!target || (*target & SubdirectoryFlag) == 0) return std::nullopt;
    // Targets are offsets from the start of the resource directory, so the flag is masked off and
    // the root RVA added.
    return resources + (*target & ~SubdirectoryFlag);
  }

  std::optional<std::uint64_t> DataEntry(std::uint64_t resources, std::uint64_t names) {
    const auto languages = Subdirectory(resources, names, std::nullopt);
    const auto target = languages ? EntryTarget(*languages, std::nullopt) : std::nullopt;
    // The language level must end in a data entry, whose target carries no flag.
    if (!target || (*target & SubdirectoryFlag) != 0) return std::nullopt;
    return resources + *target;
  }

  std::optional<FixedFileInfo> VersionBlock(std::uint64_t rva) {
    // The header and the fixed info must both lie in one section's raw data.
    const auto offset = FileOffset(rva, FixedInfoOffset + FixedInfoSize);
    std::array<char, FixedInfoOffset + FixedInfoSize> block{};
    if (!offset || !m_reader.Read(*offset, block.data(), block.size())) return std::nullopt;
    const auto at = [&](std::size_t position, int bytes) {
      return LittleEndian(block.data() + position, bytes);
    };
    const auto length = at(0, 2);
    const auto valueLength = at(2, 2);
    // wLength covers the whole block and wValueLength the fixed info; either being too small means
    // a block of another shape.
    if (length < FixedInfoOffset + FixedInfoSize || valueLength < FixedInfoSize) return std::nullopt;
    // The loop runs one past the key so that its terminating null is checked too.
    for (std::size_t i = 0; i <= VersionKey.size(); ++i) {
      const char16_t expected = i < VersionKey.size() ? VersionKey[i] : u'\0';
      if (at(VersionKeyOffset + 2 * i, 2) != expected) return std::nullopt;
    }
    if (at(FixedInfoOffset, 4) != FixedFileInfoSignature) return std::nullopt;
    // dwFileVersionMS and dwFileVersionLS sit 8 and 12 bytes into VS_FIXEDFILEINFO, after the
    // signature and the structure version.
    return FixedFileInfo{at(FixedInfoOffset + 8, 4), at(FixedInfoOffset + 12, 4)};
  }

  ImageReader m_reader;
  std::vector<Section> m_sections;
};

}  // namespace

// Takes any seekable stream, so the parser works without a file on disk; the PeImage lives only
// for this call.
std::optional<FixedFileInfo> ReadFixedFileInfo(std::istream& image) { return PeImage(image).FixedInfo(); }

std::optional<FixedFileInfo> PeVersionResources::GetFixedFileInfo(const std::string& path) {
  std::ifstream image(path, std::ios::binary);
  // A file that cannot be opened yields none, just as an unreadable image does.
  if (!image) return std::nullopt;
  return ReadFixedFileInfo(image);
}

}  // namespace meresszim
