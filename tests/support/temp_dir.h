// A temporary folder that is removed with everything in it.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace meresszim {

class TempDir final {
 public:
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("meresszim-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_ / "Adatok");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / "Adatok" / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace meresszim
