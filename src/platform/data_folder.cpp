#include "platform/data_folder.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace meresszim {

namespace fs = std::filesystem;

namespace {

bool IsWritableFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
#ifdef _WIN32
  // Windows' access() ignores the folder's access rights (Program Files is read-only to users
  // through them): only creating a file there tells.
  const fs::path probe = folder / (L"~meresszim-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
#else
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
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
  return Utf8Of(PrepareDataFolder(HostDataFolderPlaces(PathFromUtf8(programDir))));
}

}  // namespace meresszim
