// A series run of a million-case, three-factor CSV design through the command-line runner —
// reading the file, validating it, simulating every case and writing it back durably with
// "EREDMENY" — against pandas doing the same job on a copy of the same file
// (bench/pandas_series_peer.py: read_csv, the model with numpy, to_csv). Both run in every
// iteration, each on a fresh copy made outside the timing; the counters give the medians and
// "ratio", ours over the peer's. One run per dialect: "," with a decimal point, and ";" with a
// decimal comma.
//
// BM_CsvRead and BM_CsvWrite time the reader and the durable writer alone on the same
// million cases with "EREDMENY", as the run reads and writes them, each against its floor of
// moving the file's bytes alone; "ratio" is ours over the floor. BM_CsvRewrite writes the same
// over the design it was read from, keeping the text of every cell, as the run commits it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/configuration.h"
#include "paired_timings.h"
#include "runner.h"
#include "statfile/statfile_internal.h"

namespace {

namespace fs = std::filesystem;
using meresszim::bench::Clock;
using meresszim::bench::PairedTimings;

constexpr int kFactors = 3;
constexpr std::int32_t kCases = 1'000'000;

struct Dialect {
  const char* name;  // as the peer script takes it
  char separator;
  char decimalPoint;
  bool windows1250 = false;  // the header in Windows-1250, as a Hungarian Excel saves it
};
// The reader and the writer are timed on the third too: a file read through the code page.
constexpr Dialect kDialects[] = {{"comma", ',', '.'}, {"hungarian", ';', ','}, {"hungarian-1250", ';', ',', true}};

// Factor values inside the shipped ranges, in the shortest form that reads back the same, as
// pandas or a spreadsheet writes them; `withResult` adds a fourth column.
std::string DesignText(const Dialect& dialect, bool withResult) {
  const double lo[kFactors] = {0, 210, 0};
  const double hi[kFactors] = {240, 490, 100};
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string text = dialect.windows1250 ? "H\xF5m\xE9rs\xE9klet;Id\xF5;Nyom\xE1s"
                                         : std::string("X1") + dialect.separator + "X2" + dialect.separator + "X3";
  text += withResult ? std::string(1, dialect.separator) + "EREDMENY\n" : "\n";
  text.reserve(std::size_t(kCases) * 80);
  char buffer[64];
  for (std::int32_t c = 0; c < kCases; ++c) {
    for (int j = 0; j < kFactors + (withResult ? 1 : 0); ++j) {
      if (j > 0) text += dialect.separator;
      const double value = j < kFactors ? lo[j] + (hi[j] - lo[j]) * unit(random) : unit(random) * 1000 - 500;
      char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
      std::replace(buffer, end, '.', dialect.decimalPoint);
      text.append(buffer, end);
    }
    text += '\n';
  }
  return text;
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file.write(text.data(), std::streamsize(text.size()));
  return bool(file.flush());
}

std::string PythonInterpreter() {
  if (const char* chosen = std::getenv("MERESSZIM_PYTHON")) return chosen;
  // The Debian interpreter is the one python3-pandas is installed for.
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Runs the peer on `path`; its own figure of the job in ms, or a negative number when it failed.
double RunPeer(const Dialect& dialect, const fs::path& path, std::string& output) {
  const std::string command = PythonInterpreter() + " '" + MERESSZIM_PANDAS_PEER + "' " + dialect.name +
                              " '" + path.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  output.clear();
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  if (::pclose(pipe) != 0) return -1;
  const std::size_t at = output.find("ms=");
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 3);
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("csv_series_bench_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

void BM_CsvSeriesRun(benchmark::State& state) {
  const Dialect& dialect = kDialects[state.range(0)];
  const Folder folder;
  const fs::path design = folder.path / "design.csv";
  const fs::path ours = folder.path / "ours.csv";
  const fs::path peer = folder.path / "peer.csv";
  if (!WriteText(design, DesignText(dialect, false))) state.SkipWithError("could not write the design file");

  PairedTimings timings;
  for (auto _ : state) {
    fs::copy_file(design, ours, fs::copy_options::overwrite_existing);
    fs::copy_file(design, peer, fs::copy_options::overwrite_existing);
    std::ostringstream out;
    std::ostringstream err;
    const Clock::time_point start = Clock::now();
    const int status =
        meresszim::RunSeriesCommand({ours.string()}, meresszim::ModelConfiguration(), out, err, false);
    const Clock::duration ran = Clock::now() - start;
    if (status != meresszim::kRunnerSuccess) {
      state.SkipWithError(("the series run failed: " + err.str()).c_str());
      break;
    }
    std::string output;
    const double peerRun = RunPeer(dialect, peer, output);
    if (peerRun < 0) {
      state.SkipWithError(("the pandas peer failed: " + output).c_str());
      break;
    }
    timings.Add(state, ran, peerRun);
  }
  state.SetLabel(dialect.name);
  timings.Report(state, "ours_ms", "peer_ms");
}

BENCHMARK(BM_CsvSeriesRun)
    ->ArgName("dialect")
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Each iteration times the reader, then its floor: the file's bytes read into memory alone.
void BM_CsvRead(benchmark::State& state) {
  namespace statfile = meresszim::statfile;
  const Dialect& dialect = kDialects[state.range(0)];
  const Folder folder;
  const fs::path path = folder.path / "result.csv";
  if (!WriteText(path, DesignText(dialect, true))) state.SkipWithError("could not write the file");
  PairedTimings timings;
  for (auto _ : state) {
    statfile::Dataset dataset;
    std::string detail;
    const Clock::time_point start = Clock::now();
    const StaError status = statfile::ReadCsvFile(path.string(), dataset, &detail);
    const Clock::time_point readAt = Clock::now();
    statfile::LargeText bytes;
    const StaError floorStatus = statfile::ReadWholeFile(path.string(), bytes, &detail);
    const Clock::time_point floorAt = Clock::now();
    if (status != StaError::kOk || floorStatus != StaError::kOk) {
      state.SkipWithError(detail.c_str());
      break;
    }
    benchmark::DoNotOptimize(dataset.columns.data());
    timings.Add(state, readAt - start, floorAt - readAt);
  }
  state.SetLabel(dialect.name);
  timings.Report(state, "read_ms", "floor_ms");
}

// Each iteration times the durable writer, then its floor: the same bytes, already formatted,
// written durably.
void BM_CsvWrite(benchmark::State& state) {
  namespace statfile = meresszim::statfile;
  const Dialect& dialect = kDialects[state.range(0)];
  const Folder folder;
  const fs::path path = folder.path / "result.csv";
  statfile::Dataset dataset;
  std::string bytes;
  std::string detail;
  if (!WriteText(path, DesignText(dialect, true)) ||
      statfile::ReadCsvFile(path.string(), dataset, &detail) != StaError::kOk ||
      statfile::FormatCsv(dataset, bytes, &detail) != StaError::kOk) {
    state.SkipWithError(("could not make the data: " + detail).c_str());
  }
  PairedTimings timings;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const StaError status = statfile::WriteCsvFile(path.string(), dataset, &detail);
    const Clock::time_point writtenAt = Clock::now();
    const StaError floorStatus = statfile::WriteFileAtomically(path.string(), bytes, &detail);
    const Clock::time_point floorAt = Clock::now();
    if (status != StaError::kOk || floorStatus != StaError::kOk) {
      state.SkipWithError(detail.c_str());
      break;
    }
    timings.Add(state, writtenAt - start, floorAt - writtenAt);
  }
  state.SetLabel(dialect.name);
  timings.Report(state, "write_ms", "floor_ms");
}

// Each iteration times the durable rewrite of a design with its results added, as a series run
// commits it: over the file as it was read, whose every cell the writer keeps as it stands;
// then its floor, the same bytes, already formatted, written durably.
void BM_CsvRewrite(benchmark::State& state) {
  namespace statfile = meresszim::statfile;
  const Dialect& dialect = kDialects[state.range(0)];
  const Folder folder;
  const fs::path path = folder.path / "design.csv";
  const std::string design = DesignText(dialect, false);
  statfile::Dataset dataset;
  std::string bytes;
  std::string detail;
  if (!WriteText(path, design) || statfile::ReadCsvFile(path.string(), dataset, &detail) != StaError::kOk) {
    state.SkipWithError(("could not make the data: " + detail).c_str());
  }
  statfile::Column result;
  result.name = "EREDMENY";
  for (std::int32_t c = 0; c < dataset.caseCount; ++c) result.numbers.push_back(0.001 * c - 500);
  dataset.columns.push_back(std::move(result));
  if (statfile::FormatCsv(dataset, bytes, &detail, design) != StaError::kOk) {
    state.SkipWithError(("could not format the data: " + detail).c_str());
  }
  PairedTimings timings;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const StaError status = statfile::WriteCsvFile(path.string(), dataset, &detail, nullptr, design);
    const Clock::time_point writtenAt = Clock::now();
    const StaError floorStatus = statfile::WriteFileAtomically(path.string(), bytes, &detail);
    const Clock::time_point floorAt = Clock::now();
    if (status != StaError::kOk || floorStatus != StaError::kOk) {
      state.SkipWithError(detail.c_str());
      break;
    }
    timings.Add(state, writtenAt - start, floorAt - writtenAt);
  }
  state.SetLabel(dialect.name);
  timings.Report(state, "write_ms", "floor_ms");
}

BENCHMARK(BM_CsvRead)
    ->ArgName("dialect")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CsvWrite)
    ->ArgName("dialect")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK(BM_CsvRewrite)
    ->ArgName("dialect")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
