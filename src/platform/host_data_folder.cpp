// The places of the data folder on this machine. The documents folder is the desktop's own
// (XDG_DOCUMENTS_DIR on Linux), as Qt reports it.
#include <QStandardPaths>

#include "platform/data_folder.h"

namespace meresszim {

DataFolderPlaces HostDataFolderPlaces(const std::filesystem::path& programDir) {
  DataFolderPlaces places;
  places.programDir = programDir;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Both set by the build from the install layout; see src/platform/CMakeLists.txt.
#ifdef _WIN32
  places.documentsDir = std::filesystem::path(documents.toStdWString());
  places.sampleFolders = {programDir / MERESSZIM_SAMPLES_FROM_PROGRAM, programDir / MERESSZIM_SAMPLES_INSTALLED};
#else
  places.documentsDir = std::filesystem::path(documents.toStdString());
  places.sampleFolders = {programDir / MERESSZIM_SAMPLES_FROM_PROGRAM,
                          std::filesystem::path(MERESSZIM_SAMPLES_INSTALLED)};
#endif
  return places;
}

}  // namespace meresszim
