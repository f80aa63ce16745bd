// libFuzzer target for the data-file reader: the input is written to a file and opened; when it
// opens, every name and every cell is read, and the calls must keep their promises.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "statfile/statfile.h"

namespace {

class FuzzFile final {
 public:
  FuzzFile()
      : path_((std::filesystem::temp_directory_path() /
               ("statfile_fuzz_" + std::to_string(::getpid()) + ".sta"))
                  .string()) {}
  ~FuzzFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzFile file;
  std::ofstream(file.Path(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  const StaHandle handle = StaOpenFile(file.Path().c_str());
  if (handle == 0) return 0;
  const std::int16_t vars = StaGetNVars(handle);
  const std::int32_t cases = StaGetNCases(handle);
  Require(vars >= 1 && cases >= 0);
  for (std::int16_t v = 1; v <= vars; ++v) {
    char name[kStaNameBufferSize + 1];
    name[kStaNameBufferSize] = '#';
    Require(StaGetVarName(handle, v, name) == 0);
    Require(std::memchr(name, '\0', kStaNameBufferSize) != nullptr && name[kStaNameBufferSize] == '#');
  }
  for (std::int32_t c = 1; c <= cases; ++c) {
    for (std::int16_t v = 1; v <= vars; ++v) {
      double value = 0;
      Require(StaGetData(handle, v, c, &value) == 0);
    }
  }
  double value = 0;
  Require(StaGetData(handle, std::int16_t(vars + 1), 1, &value) != 0);
  Require(StaGetData(handle, 1, cases + 1, &value) != 0);
  Require(StaCloseFile(handle) == 0);
  return 0;
}
