// statool dump of a large CSV file: its peak memory over the file's size ("memory_ratio",
// at most 2 wanted: the bytes read and the values parsed from them, never a third copy), and the
// time of reading the file for the dump against reading its bytes alone ("ratio"). Each dump
// runs in a forked process, so that its peak is its own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "paired_timings.h"
#include "statfile/statfile_internal.h"
#include "statool/statool.h"

namespace {

namespace fs = std::filesystem;
using meresszim::bench::Clock;

constexpr int kRows = 1'000'000;

// A design as a spreadsheet under a Hungarian locale saves it: four factors with decimal commas.
std::string MakeCsv(const fs::path& folder) {
  const std::string path = (folder / "terv.csv").string();
  std::ofstream csv(path, std::ios::binary);
  csv << "X1;X2;X3;EREDMENY\n";
  for (int i = 0; i < kRows; ++i) {
    csv << (i % 997) << ',' << (i % 13) << ';' << (i % 89) * 3 << ",5;" << (i % 7) << ";" << 1000 + (i % 9973) << ','
        << (i % 1009) << "\n";
  }
  return path;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in kilobytes; -1 when it is not there.
long StatusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

class NullBuffer final : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int overflow(int c) override { return c; }
};

// The growth of a forked process's peak while it dumps `path`, in kilobytes; -1 when it failed.
long DumpPeakKilobytes(const std::string& path) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // The child starts with the parent's heap, freed blocks of earlier runs included, that the
    // dump would reuse unseen: give them back and start the peak afresh from what is resident.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS");
    NullBuffer nothing;
    std::ostream out(&nothing);
    long grown = -1;
    try {
      meresszim::statool::Dump(path, out);
      const long peak = StatusKilobytes("VmHWM");
      if (before >= 0 && peak >= 0) grown = peak - before;
    } catch (...) {
    }
    ::_exit(::write(report[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
  }
  long grown = -1;
  if (::read(report[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::waitpid(child, nullptr, 0);
  ::close(report[0]);
  ::close(report[1]);
  return grown;
}

void BM_CsvDump(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("statool_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = MakeCsv(folder);
  const double fileKilobytes = double(fs::file_size(path)) / 1024;
  meresszim::bench::PairedTimings timings;
  double memoryRatio = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::unique_ptr<meresszim::statfile::DataFile> file;
    if (meresszim::statfile::DataFile::Open(path, meresszim::statfile::Access::ReadOnly, file, nullptr) !=
        StaError::kOk) {
      state.SkipWithError("the file was not read");
      break;
    }
    const Clock::time_point readAt = Clock::now();
    file.reset();
    const Clock::time_point bytesFrom = Clock::now();
    meresszim::statfile::LargeText bytes;
    meresszim::statfile::ReadWholeFile(path, bytes, nullptr);
    const Clock::time_point bytesAt = Clock::now();
    timings.Add(state, readAt - start, bytesAt - bytesFrom);
    const long grown = DumpPeakKilobytes(path);
    if (grown < 0) {
      state.SkipWithError("the dump failed");
      break;
    }
    memoryRatio = std::max(memoryRatio, double(grown) / fileKilobytes);
  }
  timings.Report(state, "read_ms", "bytes_ms");
  state.counters["memory_ratio"] = memoryRatio;
  fs::remove_all(folder);
}

BENCHMARK(BM_CsvDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
