// A series run of a 100,000-case, three-factor design in an Excel workbook (.xlsx) through the
// command-line runner, against the same run on the same design in CSV: a workbook should cost no
// more than three times what CSV does. Both runs take turns in every iteration, each on a fresh
// copy made outside the timing; "ratio" is the workbook's median over CSV's.
//
// BM_XlsxSeriesMemory measures the memory the workbook's run takes at its peak (the process's
// resident peak, reset before the run, less what was resident before it) against the workbook's
// unpacked size, the sum of its parts: at most three times as much.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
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

constexpr std::int32_t kCases = 100'000;

// Factor values inside the shipped ranges, with a run label before them as students keep one.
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
  fs::path path = fs::temp_directory_path() / ("xlsx_series_bench_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

bool Run(const fs::path& path, Clock::duration& took, std::string& error) {
  std::ostringstream out;
  std::ostringstream err;
  const Clock::time_point start = Clock::now();
  const int status = meresszim::RunSeriesCommand({path.string()}, meresszim::ModelConfiguration(), out, err, false);
  took = Clock::now() - start;
  error = err.str();
  return status == meresszim::kRunnerSuccess;
}

bool WriteDesigns(const fs::path& workbook, const fs::path& csv, std::string& detail) {
  const statfile::Dataset dataset = Design();
  return statfile::WriteExchangeFile(workbook.string(), statfile::FileFormat::Xlsx, dataset, &detail) ==
             StaError::kOk &&
         statfile::WriteExchangeFile(csv.string(), statfile::FileFormat::Csv, dataset, &detail) == StaError::kOk;
}

void BM_XlsxSeriesRun(benchmark::State& state) {
  const Folder folder;
  const fs::path design = folder.path / "design.xlsx";
  const fs::path designCsv = folder.path / "design.csv";
  const fs::path ours = folder.path / "ours.xlsx";
  const fs::path baseline = folder.path / "baseline.csv";
  std::string detail;
  if (!WriteDesigns(design, designCsv, detail)) state.SkipWithError(("could not write the design: " + detail).c_str());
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
  timings.Report(state, "xlsx_ms", "csv_ms");
}

BENCHMARK(BM_XlsxSeriesRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

void BM_XlsxSeriesMemory(benchmark::State& state) {
  const Folder folder;
  const fs::path design = folder.path / "design.xlsx";
  const fs::path ours = folder.path / "ours.xlsx";
  std::string detail;
  if (!WriteDesigns(design, folder.path / "design.csv", detail))
    state.SkipWithError(("could not write the design: " + detail).c_str());
  // The unpacked size: every part of the package, uncompressed.
  std::string bytes;
  double unpacked = 0;
  {
    statfile::LargeText file;
    statfile::ReadWholeFile(design.string(), file, &detail);
    bytes.assign(file.data(), file.size());
    statfile::xlsx::Package package;
    if (package.Open(bytes, &detail) != StaError::kOk) state.SkipWithError(detail.c_str());
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
      statfile::xlsx::PartBytes contents;
      package.Read(part, contents, &detail);
      unpacked += double(contents.size());
    }
  }
  double peakKb = 0;
  for (auto _ : state) {
    fs::copy_file(design, ours, fs::copy_options::overwrite_existing);
    const long before = StatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the resident peak starts again from here
    Clock::duration took{};
    std::string error;
    if (!Run(ours, took, error)) {
      state.SkipWithError(("the series run failed: " + error).c_str());
      break;
    }
    const long peak = StatusKb("VmHWM");
    if (before < 0 || peak < 0) {
      state.SkipWithError("no /proc/self/status");
      break;
    }
    peakKb = double(peak - before);
  }
  state.counters["run_peak_mb"] = peakKb / 1024;
  state.counters["unpacked_mb"] = unpacked / (1024 * 1024);
  state.counters["ratio"] = peakKb * 1024 / unpacked;
}

BENCHMARK(BM_XlsxSeriesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
