// A series run of a million-case, three-factor design in SPSS (.sav) and in Stata (.dta) through
// the command-line runner, against the same run on the same design in CSV: the exchange formats
// should cost no more than twice what CSV does. Both runs take turns in every iteration, each on
// a fresh copy made outside the timing; the counters give the medians and "ratio", the format's
// over CSV's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "app/configuration.h"
#include "paired_timings.h"
#include "runner.h"
#include "statfile/statfile_internal.h"

namespace {

namespace fs = std::filesystem;
namespace statfile = meresszim::statfile;
using meresszim::bench::Clock;
using meresszim::bench::PairedTimings;

constexpr std::int32_t kCases = 1'000'000;

// Factor values inside the shipped ranges.
statfile::Dataset Design() {
  const double lo[] = {0, 210, 0};
  const double hi[] = {240, 490, 100};
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  statfile::Dataset dataset;
  dataset.caseCount = kCases;
  for (int j = 0; j < 3; ++j) {
    statfile::Column column;
    column.name = "X" + std::to_string(j + 1);
    column.numbers.resize(std::size_t(kCases));
    for (double& value : column.numbers) value = lo[j] + (hi[j] - lo[j]) * unit(random);
    dataset.columns.push_back(std::move(column));
  }
  return dataset;
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("exchange_series_bench_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

// One run of the runner on `path`; false when it failed.
bool Run(const fs::path& path, Clock::duration& took, std::string& error) {
  std::ostringstream out;
  std::ostringstream err;
  const Clock::time_point start = Clock::now();
  const int status = meresszim::RunSeriesCommand({path.string()}, meresszim::ModelConfiguration(), out, err, false);
  took = Clock::now() - start;
  error = err.str();
  return status == meresszim::kRunnerSuccess;
}

void BM_ExchangeSeriesRun(benchmark::State& state) {
  const bool stata = state.range(0) == 1;
  const char* extension = stata ? ".dta" : ".sav";
  const Folder folder;
  const fs::path design = folder.path / (std::string("design") + extension);
  const fs::path designCsv = folder.path / "design.csv";
  const fs::path ours = folder.path / (std::string("ours") + extension);
  const fs::path baseline = folder.path / "baseline.csv";
  const statfile::Dataset dataset = Design();
  std::string detail;
  if (statfile::WriteExchangeFile(design.string(), stata ? statfile::FileFormat::Dta : statfile::FileFormat::Sav,
                                  dataset, &detail) != StaError::kOk ||
      statfile::WriteExchangeFile(designCsv.string(), statfile::FileFormat::Csv, dataset, &detail) != StaError::kOk) {
    state.SkipWithError(("could not write the design: " + detail).c_str());
  }
  PairedTimings timings;
  for (auto _ : state) {
    fs::copy_file(design, ours, fs::copy_options::overwrite_existing);
    fs::copy_file(designCsv, baseline, fs::copy_options::overwrite_existing);
    Clock::duration oursTook{};
    Clock::duration baselineTook{};
    std::string error;
    if (!Run(ours, oursTook, error) || !Run(baseline, baselineTook, error)) {
      state.SkipWithError(("the series run failed: " + error).c_str());
      break;
    }
    timings.Add(state, oursTook, baselineTook);
  }
  state.SetLabel(stata ? "dta" : "sav");
  timings.Report(state, "ours_ms", "csv_ms");
}

BENCHMARK(BM_ExchangeSeriesRun)
    ->ArgName("stata")
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
