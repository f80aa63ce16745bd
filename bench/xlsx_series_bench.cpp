// A series run of a 100,000-case, three-factor design in an Excel workbook (.xlsx) through the
// command-line runner, against the same run on the same design in CSV: a workbook should cost no
// more than three times what CSV does. Both runs take turns in every iteration, each on a fresh
// copy made outside the timing; "ratio" is the workbook's median over CSV's.
//
// BM_XlsxSeriesMemory measures the memory the workbook's run takes at its peak (the resident peak
// of meresszim-series running it, less that of the same program doing nothing) against the
// workbook's unpacked size, the sum of its parts: at most three times as much.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

constexpr std::int32_t kCases = 100'000;

bool WriteDesigns(const fs::path& workbook, const fs::path& csv, std::string& detail) {
  const statfile::Dataset dataset = RandomDesign(kCases);
  return statfile::WriteExchangeFile(workbook.string(), statfile::FileFormat::Xlsx, dataset, &detail) ==
             StaError::kOk &&
         statfile::WriteExchangeFile(csv.string(), statfile::FileFormat::Csv, dataset, &detail) == StaError::kOk;
}

void BM_XlsxSeriesRun(benchmark::State& state) {
  const TemporaryFolder folder("xlsx_series_bench_");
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
    if (!TimedRun(ours, oursTook, error) || !TimedRun(baseline, baselineTook, error)) {
      state.SkipWithError(("the series run failed: " + error).c_str());
      break;
    }
    timings.Add(state, oursTook, baselineTook);
  }
  timings.Report(state, "xlsx_ms", "csv_ms");
}

BENCHMARK(BM_XlsxSeriesRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peak resident memory of meresszim-series run with `arguments`, in kB, as GNU time reports
// it; -1 when it could not be run or failed. The program is started by time, a small process of
// its own: a process the benchmark started directly would report at least the benchmark's own
// peak, which the system carries over a fork and an exec.
long ChildPeakKb(const fs::path& folder, const std::vector<std::string>& arguments, bool mustSucceed) {
  const std::string report = (folder / "peak.txt").string();
  std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", report, MERESSZIM_SERIES_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  if (mustSucceed && WEXITSTATUS(status) != 0) return -1;
  // time writes "Command exited with non-zero status N" before the figure when the program failed.
  std::ifstream in(report);
  long kb = -1;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) kb = std::stol(line);
  }
  return kb;
}

void BM_XlsxSeriesMemory(benchmark::State& state) {
  const TemporaryFolder folder("xlsx_series_bench_");
  const fs::path design = folder.path / "design.xlsx";
  const fs::path ours = folder.path / "ours.xlsx";
  std::string detail;
  if (!WriteDesigns(design, folder.path / "design.csv", detail))
    state.SkipWithError(("could not write the design: " + detail).c_str());
  // The unpacked size: every part of the package, uncompressed.
  double unpacked = 0;
  {
    statfile::LargeText file;
    statfile::ReadWholeFile(design.string(), file, &detail);
    statfile::xlsx::Package package;
    if (package.Open(std::string_view(file.data(), file.size()), &detail) != StaError::kOk)
      state.SkipWithError(detail.c_str());
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
      statfile::xlsx::PartBytes contents;
      package.Read(part, contents, &detail);
      unpacked += double(contents.size());
    }
  }
  double runKb = 0;
  for (auto _ : state) {
    fs::copy_file(design, ours, fs::copy_options::overwrite_existing);
    // The program's own footprint: the same program refusing an empty command line.
    const long idle = ChildPeakKb(folder.path, {}, false);
    const long run = ChildPeakKb(folder.path, {ours.string()}, true);
    if (idle < 0 || run < 0) {
      state.SkipWithError("meresszim-series could not be run");
      break;
    }
    runKb = double(run - idle);
  }
  state.counters["run_peak_mb"] = runKb / 1024;
  state.counters["unpacked_mb"] = unpacked / (1024 * 1024);
  state.counters["ratio"] = runKb * 1024 / unpacked;
}

BENCHMARK(BM_XlsxSeriesMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
