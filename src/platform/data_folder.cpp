#include "platform/data_folder.h"

#include <unistd.h>

namespace meresszim {

namespace fs = std::filesystem;

namespace {

bool IsWritableFolder(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void CopySampleDesigns(const std::vector<fs::path>& sampleFolders, const fs::path& target) {
  for (const fs::path& folder : sampleFolders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (!entry.is_regular_file(error)) continue;
      // A sample that cannot be copied is left out; the folder is usable without it.
      fs::copy_file(entry.path(), target / entry.path().filename(), fs::copy_options::skip_existing, error);
    }
    return;
  }
}

}  // namespace

fs::path PrepareDataFolder(const DataFolderPlaces& places) {
  const fs::path besideProgram = places.programDir / kDataFolderName;
  if (IsWritableFolder(besideProgram)) return besideProgram;

  const fs::path own = places.documentsDir / kDataFolderName;
  std::error_code error;
  if (fs::is_directory(own, error)) return own;
  if (!fs::create_directories(own, error)) {
    return places.documentsDir;
  }
  CopySampleDesigns(places.sampleFolders, own);
  return own;
}

std::string DataFolder(const std::string& programDir) {
  return PrepareDataFolder(HostDataFolderPlaces(programDir)).string();
}

}  // namespace meresszim
