// "Adatok", the folder where both file dialogs start. A program run from its own folder (the
// build folder, or a copy of it) keeps its data beside itself, as it always has. An installed
// program's folder is read-only and holds no "Adatok", so each user gets their own in the
// documents folder, created on first use with the sample designs copied in from where the
// package installed them.
//
// data_folder.cpp decides, with no Qt and the same on every platform; the platform's part is in
// data_folder_posix.cpp or data_folder_windows.cpp, and this machine's places, which come from
// Qt Core, in host_data_folder_posix.cpp or host_data_folder_windows.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace meresszim {

inline constexpr char kDataFolderName[] = "Adatok";

struct DataFolderPlaces {
  std::filesystem::path programDir;
  std::filesystem::path documentsDir;
  // Folders that may hold the installed sample designs; the first that exists is copied.
  std::vector<std::filesystem::path> sampleFolders;
};

// The folder to start in: "Adatok" beside the program when it is a writable folder, otherwise
// "Adatok" in the documents folder, which is created, with the sample designs, when it does
// not exist yet (a user's own folder is never filled again). When it cannot be created, the
// documents folder itself. Never throws.
std::filesystem::path PrepareDataFolder(const DataFolderPlaces& places);

// This machine's places for a program in programDir: the user's documents folder, and the
// sample designs' folder relative to the program (so that an installed tree can be moved) or
// where the package installed them.
DataFolderPlaces HostDataFolderPlaces(const std::filesystem::path& programDir);

// PrepareDataFolder with this machine's places, as a path text for the file dialogs.
std::string DataFolder(const std::string& programDir);

// Whether this user may create files in folder, an existing folder. Each platform answers in
// its own way: data_folder_posix.cpp, data_folder_windows.cpp.
bool CanCreateFilesIn(const std::filesystem::path& folder);

}  // namespace meresszim
