// The places of the data folder on Windows. The documents folder is the user's own, as Qt
// reports it.
#include <QStandardPaths>

#include "platform/data_folder.h"

namespace meresszim {

DataFolderPlaces HostDataFolderPlaces(const std::filesystem::path& programDir) {
  DataFolderPlaces places;
  places.programDir = programDir;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  places.documentsDir = std::filesystem::path(documents.toStdWString());
  // Both set by the build; see src/platform/CMakeLists.txt. Both are beside the program.
  places.sampleFolders = {programDir / MERESSZIM_SAMPLES_FROM_PROGRAM,
                          programDir / MERESSZIM_SAMPLES_INSTALLED};
  return places;
}

}  // namespace meresszim
