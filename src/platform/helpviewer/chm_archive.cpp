#include "platform/helpviewer/chm_archive.h"

#include <chm_lib.h>

#include <QFile>
#include <QFileInfo>

namespace meresszim {
namespace {

// No object of a help file comes near this; a larger length means a corrupt directory entry.
constexpr qint64 kMaxObjectSize = 64 * 1024 * 1024;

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

}  // namespace

void ChmArchive::Closer::operator()(chmFile* handle) const { chm_close(handle); }

std::unique_ptr<ChmArchive> ChmArchive::Open(const QByteArray& nativePath) {
  const QFileInfo info(QFile::decodeName(nativePath));
  if (!info.isFile() || !info.isReadable()) {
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
