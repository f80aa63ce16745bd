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
#include "design_runs.h"
#include "paired_timings.h"
#include "runner.h"
#include "statfile/statfile_internal.h"

namespace {

namespace fs = std::filesystem;
namespace statfile = meresszim::statfile;
using meresszim::bench::Clock;
using meresszim::bench::PairedTimings;
using meresszim::bench::RandomDesign;
using meresszim::bench::TemporaryFolder;
using meresszim::bench::TimedRun;

constexpr std::int32_t kCases = 1'000'000;

void BM_ExchangeSeriesRun(benchmark::State& state) {
  const bool stata = state.range(0) == 1;
  const char* extension = stata ? ".dta" : ".sav";
  const TemporaryFolder folder("exchange_series_bench_");
  const fs::path design = folder.path / (std::string("design") + extension);
  const fs::path designCsv = folder.path / "design.csv";
  const fs::path ours = folder.path / (std::string("ours") + extension);
  const fs::path baseline = folder.path / "baseline.csv";
  const statfile::Dataset dataset = RandomDesign(kCases);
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
    if (!TimedRun(ours, oursTook, error) || !TimedRun(baseline, baselineTook, error)) {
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
