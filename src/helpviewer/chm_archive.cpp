#include "helpviewer/chm_archive.h"

#include <chm_lib.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdint>
#include <optional>
#include <vector>

namespace meresszim {
namespace {

// No object of a help file comes near this; a larger length means a corrupt directory entry.
constexpr qint64 kMaxObjectSize = 64 * 1024 * 1024;
// Help compilers write directory chunks of 4 KiB; a file claiming far larger ones is refused.
constexpr qint64 kMaxChunkSize = 1024 * 1024;

int CollectFile(chmFile*, chmUnitInfo* unit, void* context) {
  auto* files = static_cast<QStringList*>(context);
  const QString path = QString::fromUtf8(unit->path);
  // Internal objects live under "/#..." and "/$..."; "::DataSpace/..." is not under "/".
  if (path.size() > 1 && path.startsWith(u'/') && !path.endsWith(u'/') && path.at(1) != u'#' &&
      path.at(1) != u'$') {
    files->append(path);
  }
  return CHM_ENUMERATOR_CONTINUE;
}

template <typename T>
qint64 Field(const QByteArray& bytes, qsizetype offset) {
  return qFromLittleEndian<T>(bytes.constData() + offset);
}

// An encoded integer of the directory as chmlib reads it: 7 bits a byte, the high bit set on
// all but the last byte. nullopt at the end of the chunk.
std::optional<std::uint64_t> EncodedInt(const QByteArray& chunk, qsizetype& pos) {
  for (std::uint64_t value = 0; pos < chunk.size();) {
    const auto byte = static_cast<unsigned char>(chunk.at(pos++));
    value = value << 7 | (byte & 0x7Fu);
    if ((byte & 0x80u) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

// chmlib follows the directory's chunk links unchecked: a listing chunk whose "next" leads back
// keeps chm_enumerate, and an index chunk that leads back keeps every look-up (chm_open makes
// some) going round for ever. The links must form a chain and a tree over the file's chunks.
bool DirectoryLinksAreSound(QFile& file) {
  const QByteArray itsf = file.read(0x58);
  if (itsf.size() < 0x58 || !itsf.startsWith("ITSF") || !file.seek(Field<qint64>(itsf, 0x48))) {
    return false;
  }
  const QByteArray itsp = file.read(0x54);
  if (itsp.size() < 0x54 || !itsp.startsWith("ITSP")) {
    return false;
  }
  const qint64 chunkSize = Field<quint32>(itsp, 0x10);
  const qint64 firstChunk = Field<qint64>(itsf, 0x48) + Field<quint32>(itsp, 0x08);
  if (chunkSize < 0x14 || chunkSize > kMaxChunkSize || firstChunk > file.size()) {
    return false;
  }
  const qint64 chunkCount = (file.size() - firstChunk) / chunkSize;
  const auto readChunk = [&](qint64 number) {
    return file.seek(firstChunk + number * chunkSize) ? file.read(chunkSize) : QByteArray();
  };
  const qint64 head = Field<qint32>(itsp, 0x20);
  const qint64 root = Field<qint32>(itsp, 0x1C);  // chmlib starts at head without an index
  std::vector<bool> listed(chunkCount);
  for (qint64 number = head; number != -1;) {
    if (number < 0 || number >= chunkCount || listed[number]) {
      return false;
    }
    listed[number] = true;
    const QByteArray chunk = readChunk(number);
    number = chunk.startsWith("PMGL") ? Field<qint32>(chunk, 0x10) : -1;
  }
  std::vector<bool> indexed(chunkCount);
  for (std::vector<qint64> pending{root < 0 ? head : root}; !pending.empty();) {
    const qint64 number = pending.back();
    pending.pop_back();
    if (number < 0 || number >= chunkCount || indexed[number]) {
      return false;
    }
    indexed[number] = true;
    // An index chunk's entries: a name (chmlib stops at one over 512 bytes), a chunk number.
    const QByteArray chunk = readChunk(number);
    const qsizetype end = chunk.startsWith("PMGI") ? chunk.size() - Field<quint32>(chunk, 4) : 0;
    for (qsizetype pos = 8; pos < end;) {
      const std::optional<std::uint64_t> nameLength = EncodedInt(chunk, pos);
      if (!nameLength || *nameLength > 512) {
        break;
      }
      pos += static_cast<qsizetype>(*nameLength);
      if (const std::optional<std::uint64_t> child = EncodedInt(chunk, pos)) {
        pending.push_back(static_cast<std::int32_t>(*child));
      }
    }
  }
  return true;
}

}  // namespace

void ChmArchive::Closer::operator()(chmFile* handle) const { chm_close(handle); }

std::unique_ptr<ChmArchive> ChmArchive::Open(const QByteArray& nativePath) {
  const QFileInfo info(QFile::decodeName(nativePath));
  QFile file(info.filePath());
  if (!info.isFile() || !file.open(QIODevice::ReadOnly) || !DirectoryLinksAreSound(file)) {
    return nullptr;
  }
  chmFile* handle = chm_open(nativePath.constData());
  if (handle == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<ChmArchive>(new ChmArchive(handle, info.size()));
}

ChmArchive::ChmArchive(chmFile* handle, qint64 fileSize) : handle_(handle), fileSize_(fileSize) {
  chm_enumerate(handle_.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &CollectFile, &files_);
}

ChmArchive::~ChmArchive() = default;

std::optional<QByteArray> ChmArchive::Read(const QByteArray& path) const {
  chmUnitInfo unit{};
  if (chm_resolve_object(handle_.get(), path.constData(), &unit) != CHM_RESOLVE_SUCCESS) {
    return std::nullopt;
  }
  // Uncompressed objects lie inside the file itself; compressed ones may expand, within reason.
  const qint64 limit = unit.space == CHM_UNCOMPRESSED ? fileSize_ : kMaxObjectSize;
  if (unit.length > static_cast<LONGUINT64>(limit)) {
    return std::nullopt;
  }
  QByteArray bytes(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
  if (unit.length == 0) {
    return bytes;
  }
  const LONGINT64 got =
      chm_retrieve_object(handle_.get(), &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                          static_cast<LONGINT64>(unit.length));
  if (got != static_cast<LONGINT64>(unit.length)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace meresszim
