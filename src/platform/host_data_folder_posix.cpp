// The places of the data folder on Linux and other POSIX systems. The documents folder is the
// desktop's own (XDG_DOCUMENTS_DIR on Linux), as Qt reports it.
#include <QStandardPaths>

#include "platform/data_folder.h"

namespace meresszim {

DataFolderPlaces HostDataFolderPlaces(const std::filesystem::path& programDir) {
  DataFolderPlaces places;
  places.programDir = programDir;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  places.documentsDir = std::filesystem::path(documents.toStdString());
  // Both set by the build from the install layout; see src/platform/CMakeLists.txt. The
  // installed samples' folder is a full path.
  places.sampleFolders = {programDir / MERESSZIM_SAMPLES_FROM_PROGRAM,
                          std::filesystem::path(MERESSZIM_SAMPLES_INSTALLED)};
  return places;
}

}  // namespace meresszim
