// The tests' one temporary folder and their one reader of a file's bytes. The folder is a fresh
// one below the system's temporary folder, removed with everything in it; it holds an empty
// "Adatok", the data folder of a program started in it.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <random>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/path_separator.h"

namespace meresszim {

class TempDir final {
 public:
  TempDir() {
    std::filesystem::path temp = std::filesystem::temp_directory_path();
    if (!temp.has_filename()) temp = temp.parent_path();  // Windows' ends in a separator
    std::string name = JoinPath(temp.string(), "meresszim-test-XXXXXX");
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder did not exist.
    std::random_device random;
    do {
      for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    } while (!std::filesystem::create_directory(name));
#else
    if (::mkdtemp(name.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
#endif
    path_ = name;
    std::filesystem::create_directory(JoinPath(path_, "Adatok"));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return path_; }
  // A path below the folder: Path("help", "x.chm").
  template <typename... Names>
  std::string Path(const Names&... names) const {
    return JoinPath(path_, names...);
  }
  // A file in "Adatok".
  std::string File(const std::string& name) const { return JoinPath(path_, "Adatok", name); }

  // Creates the file below the folder (and the folders it is in) and returns its path, in the
  // platform's separators: MakeFile("help/x.chm").
  std::string MakeFile(std::string relative, const std::string& contents = "") const {
    std::replace(relative.begin(), relative.end(), '/', PathSeparator);
    const std::string file = JoinPath(path_, relative);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

 private:
  std::string path_;
};

// The bytes the file holds; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace meresszim
