// A series run of a million-case, three-factor design file through the command-line runner —
// loading and validating the file, appending "EREDMENY", simulating every case — against a bare
// loop of SimulateResponse over the same factor values held in memory. Each iteration runs a
// fresh copy of the design file (copied outside the timing) and then the loop; the counter
// "ratio" is the run's time over the loop's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "model/decimal.h"
#include "model/simulation.h"
#include "runner.h"
#include "statfile/statfile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int16_t kFactors = 3;
constexpr std::int32_t kCases = 1'000'000;

// Factor values inside the shipped ranges, column by column.
std::vector<std::vector<double>> DesignValues() {
  const double lo[kFactors] = {0, 210, 0};
  const double hi[kFactors] = {240, 490, 100};
  std::mt19937_64 random(20240601);
  std::vector<std::vector<double>> columns(kFactors, std::vector<double>(kCases));
  for (int j = 0; j < kFactors; ++j) {
    std::uniform_real_distribution<double> value(lo[j], hi[j]);
    for (double& cell : columns[j]) cell = value(random);
  }
  return columns;
}

bool WriteDesignFile(const std::string& path, const std::vector<std::vector<double>>& columns) {
  const StaHandle handle = StaCreateFile(kFactors, kCases, path.c_str());
  if (handle == 0) return false;
  bool ok = StaBeginChange(handle) == 0;
  for (std::int32_t c = 1; c <= kCases; ++c)
    for (std::int16_t v = 1; v <= kFactors; ++v)
      ok = ok && StaSetData(handle, v, c, columns[v - 1][c - 1]) == 0;
  ok = ok && StaCommitChange(handle) == 0;
  return StaCloseFile(handle) == 0 && ok;
}

void BM_SeriesRun(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("series_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string design = (folder / "design.sta").string();
  const std::string run = (folder / "run.sta").string();
  const std::vector<std::vector<double>> columns = DesignValues();
  if (!WriteDesignFile(design, columns)) state.SkipWithError("could not write the design file");

  meresszim::ProcessModel model;
  meresszim::LoadModelConfiguration(model, meresszim::ModelConfiguration(),
                                    meresszim::DetectDecimalSeparator([](const std::string& text) { return text; }));

  Clock::duration runTime{};
  Clock::duration loopTime{};
  for (auto _ : state) {
    fs::copy_file(design, run, fs::copy_options::overwrite_existing);
    std::ostringstream out;
    std::ostringstream err;
    const Clock::time_point start = Clock::now();
    const int status = meresszim::RunSeriesCommand({run}, meresszim::ModelConfiguration(), out, err, false);
    const Clock::time_point ranAt = Clock::now();
    for (std::int32_t c = 0; c < kCases; ++c) {
      for (int j = 1; j <= kFactors; ++j) model.FactorValue[j] = columns[j - 1][c];
      benchmark::DoNotOptimize(meresszim::SimulateResponse(model));
    }
    const Clock::time_point loopedAt = Clock::now();
    if (status != meresszim::kRunnerSuccess) {
      state.SkipWithError(("the series run failed: " + err.str()).c_str());
      break;
    }
    runTime += ranAt - start;
    loopTime += loopedAt - ranAt;
    state.SetIterationTime(std::chrono::duration<double>(ranAt - start).count());
  }
  const double iterations = double(state.iterations());
  state.counters["ns_per_case"] =
      std::chrono::duration<double, std::nano>(runTime).count() / iterations / kCases;
  state.counters["loop_ns"] =
      std::chrono::duration<double, std::nano>(loopTime).count() / iterations / kCases;
  state.counters["ratio"] = std::chrono::duration<double>(runTime) / std::chrono::duration<double>(loopTime);
  fs::remove_all(folder);
}

BENCHMARK(BM_SeriesRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
