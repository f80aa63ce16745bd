// The places of the data folder on this machine. The documents folder is the desktop's own
// (XDG_DOCUMENTS_DIR on Linux), as Qt reports it.
#include <QStandardPaths>

#include "platform/data_folder.h"

namespace meresszim {

DataFolderPlaces HostDataFolderPlaces(const std::filesystem::path& programDir) {
  DataFolderPlaces places;
  places.programDir = programDir;
  places.documentsDir = std::filesystem::path(
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
  // Both set by the build from the install layout; see the top-level CMakeLists.txt.
  places.sampleFolders = {programDir / MERESSZIM_SAMPLES_FROM_PROGRAM,
                          std::filesystem::path(MERESSZIM_SAMPLES_INSTALLED)};
  return places;
}

}  // namespace meresszim
