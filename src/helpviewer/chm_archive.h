// Read-only access to the objects of a compiled help file through chmlib.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <optional>

struct chmFile;

namespace meresszim {

class ChmArchive final {
 public:
  // nullptr when the file is missing, not a compiled help file, or its directory chunks link
  // in a loop or out of the file.
  static std::unique_ptr<ChmArchive> Open(const QByteArray& nativePath);

  ~ChmArchive();
  ChmArchive(const ChmArchive&) = delete;
  ChmArchive& operator=(const ChmArchive&) = delete;

  // Paths inside the archive start with "/". Look-ups are exact; HelpFile adds the
  // case-insensitive resolution that help files expect.
  std::optional<QByteArray> Read(const QByteArray& path) const;

  // Every ordinary file of the archive (no internal "#" or "$" objects, no folders).
  const QStringList& Files() const { return files_; }

 private:
  explicit ChmArchive(chmFile* handle, qint64 fileSize);

  struct Closer {
    void operator()(chmFile* handle) const;
  };
  std::unique_ptr<chmFile, Closer> handle_;
  qint64 fileSize_ = 0;
  QStringList files_;
};

}  // namespace meresszim
