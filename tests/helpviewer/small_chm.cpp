/*
 * Builds a minimal compiled-help file in memory for tests: SmallChm lays down the ITSF header,
 * header section 0, an ITSP directory header, one PMGL listing chunk and then the objects' bytes
 * back to back. WindowsObject builds a window-type table a test can store as one of those objects,
 * and WriteFile puts bytes on disk. Integers go out little-endian through AppendU32 and AppendU64.
 */
#include "helpviewer/small_chm.h"

#include <QFile>

#include <cassert>

namespace meresszim {
namespace {

// The single listing chunk is padded to exactly this size, and the ITSP header records the same
// value.
constexpr int kChunkSize = 0x1000;
constexpr int kItsfSize = 0x60;
constexpr int kHeaderSection0Size = 0x18;
constexpr int kItspSize = 0x54;
constexpr int kPmglHeaderSize = 0x14;

void AppendU64(QByteArray& bytes, std::uint64_t value) {
  // Low half first, so the whole 64-bit value ends up little-endian.
  AppendU32(bytes, static_cast<std::uint32_t>(value));
  AppendU32(bytes, static_cast<std::uint32_t>(value >> 32));
}

// 7 bits a byte, most significant first, the high bit set on all but the last byte.
QByteArray EncodedInt(std::uint64_t value) {
  // For example 300 gives 0x82 0x2C: the last byte holds 300 & 0x7F = 44, then 300 >> 7 = 2 goes
  // in front with the high bit set; 0 gives one zero byte.
  QByteArray out(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) {
    out.prepend(static_cast<char>(0x80 | (value & 0x7F)));
  }
  return out;
}

}  // namespace

void AppendU32(QByteArray& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    // Low byte first: 0x1FE becomes FE 01 00 00.
    bytes.append(static_cast<char>(value >> shift & 0xFF));
  }
}

QByteArray SmallChm(const std::map<QByteArray, QByteArray>& objects) {
  // One listing chunk: every object in the uncompressed section 0, one after the other.
  QByteArray content;
  QByteArray entries;
  // std::map iterates in path order, so entries are listed sorted by path bytes; each records path
  // length, path, section 0, offset in content and length, and content grows by the data so the
  // next offset follows on.
  for (const auto& [path, data] : objects) {
    entries +=
        EncodedInt(path.size()) + path + EncodedInt(0) + EncodedInt(content.size()) + EncodedInt(data.size());
    content += data;
  }
  // Checked only where assert is active: all entries must fit in one chunk after its 0x14-byte
  // header.
  assert(kPmglHeaderSize + entries.size() <= kChunkSize);
  QByteArray chunk("PMGL");
  // Free space is what the entries leave of the chunk after its header; the resize below fills it
  // with zeros.
  AppendU32(chunk, kChunkSize - kPmglHeaderSize - entries.size());  // free space
  AppendU32(chunk, 0);
  AppendU32(chunk, 0xFFFFFFFF);  // previous chunk: none
  AppendU32(chunk, 0xFFFFFFFF);  // next chunk: none
  chunk += entries;
  chunk.resize(kChunkSize, '\0');

  QByteArray itsp("ITSP");
  for (const std::uint32_t field : {1u, std::uint32_t{kItspSize}, 10u, std::uint32_t{kChunkSize}, 2u,
                                    1u,           // index depth
                                    0xFFFFFFFFu,  // no index chunk
                                    0u, 0u,       // first and last listing chunk
                                    0xFFFFFFFFu, 1u, 0x40Eu}) {
    AppendU32(itsp, field);
  }
  itsp += QByteArray(16, '\0');
  for (const std::uint32_t field : {std::uint32_t{kItspSize}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
    AppendU32(itsp, field);
  }

  // Header section 0 follows the 0x60-byte ITSF header, so the directory starts at 0x78 and the
  // content at 0x78 + 0x54 + 0x1000 = 0x10CC.
  const std::uint64_t directory = kItsfSize + kHeaderSection0Size;
  const std::uint64_t data = directory + kItspSize + kChunkSize;
  QByteArray file("ITSF");
  for (const std::uint32_t field : {3u, std::uint32_t{kItsfSize}, 1u, 0u, 0x40Eu}) {
    AppendU32(file, field);
  }
  file += QByteArray(32, '\0');
  for (const std::uint64_t field : {std::uint64_t{kItsfSize}, std::uint64_t{kHeaderSection0Size}, directory,
                                    std::uint64_t{kItspSize + kChunkSize}, data}) {
    AppendU64(file, field);
  }
  AppendU32(file, 0x1FE);
  AppendU32(file, 0);
  // This equals the total length of the returned bytes, since content starts at data.
  AppendU64(file, data + content.size());
  AppendU64(file, 0);
  return file + itsp + chunk + content;
}

QByteArray WindowsObject(const std::vector<WindowTypeRecord>& types) {
  constexpr std::uint32_t kEntrySize = 0xC4;
  constexpr std::uint32_t kValidRect = 1u << 4;
  QByteArray windows;
  AppendU32(windows, static_cast<std::uint32_t>(types.size()));
  AppendU32(windows, kEntrySize);
  for (const WindowTypeRecord& type : types) {
    // Eight zero bytes, the name, a field with only the kValidRect bit and four zeros put the
    // rectangle at bytes 32 to 47, before zero padding to 0xC4.
    QByteArray entry(8, '\0');
    for (const std::uint32_t field : {type.name, kValidRect, 0u, 0u, 0u, 0u}) {
      AppendU32(entry, field);
    }
    for (const std::int32_t field : {type.left, type.top, type.right, type.bottom}) {
      // Negative coordinates keep their two's complement bits through the cast.
      AppendU32(entry, static_cast<std::uint32_t>(field));
    }
    entry.resize(kEntrySize, '\0');
    windows += entry;
  }
  return windows;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // True only if the file opens for writing and every byte is written.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace meresszim
