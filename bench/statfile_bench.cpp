// One durable single measurement — four cells and one new empty case, committed as one change
// into a result file that already holds many measurements — against the floor for making
// anything durable on this disk: one small write followed by fdatasync. Both are timed
// alternately in the same iterations; the counters give the medians and "ratio", the
// measurement's median over the floor's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "paired_timings.h"
#include "statfile/statfile.h"

namespace {

namespace fs = std::filesystem;
using meresszim::bench::Clock;

constexpr std::int16_t kVars = 4;
constexpr std::int32_t kEarlierMeasurements = 100'000;

bool TakeMeasurement(StaHandle handle, std::int32_t caseNo) {
  bool ok = StaBeginChange(handle) == 0;
  for (std::int16_t v = 1; v <= kVars; ++v) ok = ok && StaSetData(handle, v, caseNo, caseNo * 0.5 + v) == 0;
  ok = ok && StaAddCases(handle, caseNo, 1) == 0;
  return StaCommitChange(handle) == 0 && ok;
}

void BM_DurableMeasurement(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("statfile_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string result = (folder / "result.sta").string();
  const StaHandle handle = StaCreateFile(kVars, kEarlierMeasurements + 1, result.c_str());
  StaBeginChange(handle);
  for (std::int32_t c = 1; c <= kEarlierMeasurements; ++c) {
    for (std::int16_t v = 1; v <= kVars; ++v) StaSetData(handle, v, c, c * 0.5 + v);
  }
  StaCommitChange(handle);
  const int floorFile = ::open((folder / "floor").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  std::array<char, 4096> page{};

  meresszim::bench::PairedTimings timings;
  std::int32_t next = kEarlierMeasurements + 1;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!TakeMeasurement(handle, next++)) {
      state.SkipWithError("the measurement was not committed");
      break;
    }
    const Clock::time_point measuredAt = Clock::now();
    page[0] = char(next);
    const bool synced = ::pwrite(floorFile, page.data(), page.size(), 0) == ssize_t(page.size()) &&
                        ::fdatasync(floorFile) == 0;
    const Clock::time_point syncedAt = Clock::now();
    if (!synced) state.SkipWithError("fdatasync failed");
    timings.Add(state, measuredAt - start, syncedAt - measuredAt);
  }
  timings.Report(state, "median_ms", "floor_ms");
  ::close(floorFile);
  StaCloseFile(handle);
  fs::remove_all(folder);
}

BENCHMARK(BM_DurableMeasurement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
