// Where the file dialogs start: the decision, the same on every platform. See data_folder.h.
#include "platform/data_folder.h"
#include "platform/utf8_path.h"

namespace meresszim {

namespace fs = std::filesystem;

namespace {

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
  std::error_code error;
  if (fs::is_directory(besideProgram, error) && CanCreateFilesIn(besideProgram)) return besideProgram;

  const fs::path own = places.documentsDir / kDataFolderName;
  if (fs::is_directory(own, error)) return own;
  if (!fs::create_directories(own, error)) {
    return places.documentsDir;
  }
  CopySampleDesigns(places.sampleFolders, own);
  return own;
}

std::string DataFolder(const std::string& programDir) {
  return Utf8Of(PrepareDataFolder(HostDataFolderPlaces(PathFromUtf8(programDir))));
}

}  // namespace meresszim
