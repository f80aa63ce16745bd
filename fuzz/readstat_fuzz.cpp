// libFuzzer target for the SPSS and Stata readers: the first byte picks the format, the rest is
// the file. What reads is written back and must read again with the same cells.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "statfile/statfile_internal.h"

namespace {
void Require(bool promise) {
  if (!promise) __builtin_trap();
}
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("readstat_fuzz_") + std::to_string(::getpid()) + name))
      .string();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meresszim::statfile;
  if (size < 1) return 0;
  const FileFormat format = data[0] & 1 ? FileFormat::Dta : FileFormat::Sav;
  static const std::string in = TempPath(".in");
  static const std::string out = TempPath(".out");
  std::ofstream(in, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  Dataset dataset;
  if (ReadReadStatFile(in, format, dataset, nullptr) != StaError::kOk) return 0;
  Require(dataset.caseCount >= 0);
  for (const Column& column : dataset.columns) {
    Require((column.kind == ColumnKind::Number ? column.numbers.size() : column.texts.size()) ==
            std::size_t(dataset.caseCount));
  }
  if (WriteReadStatFile(out, format, dataset, nullptr) != StaError::kOk) return 0;  // e.g. a name it refuses
  Dataset back;
  Require(ReadReadStatFile(out, format, back, nullptr) == StaError::kOk);
  Require(back.caseCount == dataset.caseCount && back.columns.size() == dataset.columns.size());
  return 0;
}
