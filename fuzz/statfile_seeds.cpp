// Writes the seed corpus of statfile_fuzz into the folder given as argument: small valid files
// that reach the reader's paths (no cases, missing cells, long UTF-8 names, a names table moved
// by renames, spare room after the last case).
#include <cmath>
#include <filesystem>
#include <string>

#include "statfile/statfile.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  const auto path = [&](const char* name) { return (folder / name).string(); };

  StaCloseFile(StaCreateFile(1, 0, path("no_cases.sta").c_str()));

  StaHandle handle = StaCreateFile(3, 2, path("result.sta").c_str());
  StaSetVarName(handle, 1, "X1");
  StaSetVarName(handle, 2, "X2");
  StaSetVarName(handle, 3, "EREDMENY");
  StaSetData(handle, 1, 1, 120);
  StaSetData(handle, 2, 1, -0.5);
  StaSetData(handle, 3, 1, 37.5);
  StaSetData(handle, 1, 2, INFINITY);
  StaCloseFile(handle);

  handle = StaCreateFile(2, 1, path("long_names.sta").c_str());
  StaSetVarName(handle, 1, "HŐMÉRSÉKLET1");
  StaSetVarName(handle, 2, std::string(200, 'N').c_str());
  StaSetData(handle, 1, 1, 1e-300);
  StaCloseFile(handle);

  // Spare room: copied while open, before closing cuts it off, and kept to a few records so that
  // the seeds stay small.
  handle = StaCreateFile(2, 1, path("growing.sta").c_str());
  for (int c = 1; c <= 3; ++c) {
    StaSetData(handle, 1, c, c);
    StaAddCases(handle, c, 1);
  }
  fs::copy_file(path("growing.sta"), path("spare_room.sta"), fs::copy_options::overwrite_existing);
  StaCloseFile(handle);
  fs::resize_file(path("spare_room.sta"), fs::file_size(path("growing.sta")) + 3 * 16);
  fs::remove(path("growing.sta"));
  return 0;
}
