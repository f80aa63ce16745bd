#include "app/running_program.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace meresszim {

RunningProgramLock::RunningProgramLock(const std::string& path)
    : lock_(std::make_unique<QLockFile>(QString::fromStdString(path))) {
  // A program runs for hours: its lock is never taken for stale by its age, only when the
  // process that wrote it is gone.
  lock_->setStaleLockTime(0);
  taken_ = lock_->tryLock(0) || lock_->error() != QLockFile::LockFailedError;
}

RunningProgramLock::~RunningProgramLock() = default;

std::string RunningProgramLockPath() {
#ifdef _WIN32
  const QString folder = QDir::tempPath();
#else
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
#endif
  return QDir(folder)
      .filePath(QStringLiteral("meresszim-%1.lock")
                    .arg(qEnvironmentVariable(
                        "USER", qEnvironmentVariable("USERNAME", QStringLiteral("felhasznalo")))))
      .toStdString();
}

UserMessage AlreadyRunningMessage() {
  return {"Mérések szimulációja",
          "A program már fut ezen a gépen. Használja a már megnyitott ablakát: egyszerre csak egy "
          "példányban futhat.",
          MessageIcon::Information};
}

}  // namespace meresszim
