// Filling a result file the way single-measurement mode does — four cells, then one new empty
// case — a million times, against the floor for putting those bytes on disk: one buffered
// stream writing them in order. The counter "ratio" is the fill's time over the stream's,
// both measured in the same iterations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "statfile/statfile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int16_t kVars = 4;
constexpr std::int32_t kCases = 1'000'000;

double Value(std::int32_t caseNo, std::int16_t var) { return caseNo * 0.5 + var; }

void FillCaseByCase(const std::string& path) {
  const StaHandle handle = StaCreateFile(kVars, 1, path.c_str());
  for (std::int32_t c = 1; c <= kCases; ++c) {
    for (std::int16_t v = 1; v <= kVars; ++v) StaSetData(handle, v, c, Value(c, v));
    StaAddCases(handle, c, 1);
  }
  StaDeleteCases(handle, kCases + 1, kCases + 1);
  StaCloseFile(handle);
}

void WriteStream(const std::string& path, const std::string& header) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), std::streamsize(header.size()));
  for (std::int32_t c = 1; c <= kCases; ++c) {
    for (std::int16_t v = 1; v <= kVars; ++v) {
      const double value = Value(c, v);
      out.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_FillResultFileCaseByCase(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("statfile_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string filled = (folder / "filled.sta").string();
  const std::string streamed = (folder / "streamed.sta").string();

  // The stream writes the header and names the library wrote, then the same records.
  FillCaseByCase(filled);
  const std::string reference = ReadFile(filled);
  const std::size_t recordBytes = std::size_t(kCases) * kVars * sizeof(double);
  const std::string header = reference.substr(0, reference.size() - recordBytes);
  WriteStream(streamed, header);
  if (ReadFile(streamed) != reference) state.SkipWithError("the stream did not write the same bytes");

  Clock::duration fillTime{};
  Clock::duration streamTime{};
  for (auto _ : state) {
    fs::remove(filled);
    fs::remove(streamed);
    const Clock::time_point start = Clock::now();
    FillCaseByCase(filled);
    const Clock::time_point filledAt = Clock::now();
    WriteStream(streamed, header);
    const Clock::time_point streamedAt = Clock::now();
    fillTime += filledAt - start;
    streamTime += streamedAt - filledAt;
    state.SetIterationTime(std::chrono::duration<double>(filledAt - start).count());
  }
  const double iterations = double(state.iterations());
  state.counters["stream_ms"] = std::chrono::duration<double, std::milli>(streamTime).count() / iterations;
  state.counters["ratio"] =
      std::chrono::duration<double>(fillTime) / std::chrono::duration<double>(streamTime);
  fs::remove_all(folder);
}

BENCHMARK(BM_FillResultFileCaseByCase)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
