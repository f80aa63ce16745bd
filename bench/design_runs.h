// What the series benchmarks share: a design of random factor values inside the shipped ranges,
// a temporary folder for its files, and one timed run of the command-line runner on a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "app/configuration.h"
#include "paired_timings.h"
#include "runner.h"
#include "statfile/statfile_internal.h"

namespace meresszim::bench {

// `cases` cases of X1 … X3 inside the shipped model's ranges, the same every time.
inline statfile::Dataset RandomDesign(std::int32_t cases) {
  const double lo[] = {0, 210, 0};
  const double hi[] = {240, 490, 100};
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  statfile::Dataset dataset;
  dataset.caseCount = cases;
  for (int j = 0; j < 3; ++j) {
    statfile::Column column;
    column.name = "X" + std::to_string(j + 1);
    column.numbers.resize(std::size_t(cases));
    for (double& value : column.numbers) value = lo[j] + (hi[j] - lo[j]) * unit(random);
    dataset.columns.push_back(std::move(column));
  }
  return dataset;
}

// A folder of its own under the temporary folder, removed with everything in it.
struct TemporaryFolder {
  explicit TemporaryFolder(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// One run of the runner on `path`; false when it failed, with its messages in `error`.
inline bool TimedRun(const std::filesystem::path& path, Clock::duration& took, std::string& error) {
  std::ostringstream out;
  std::ostringstream err;
  const Clock::time_point start = Clock::now();
  const int status = RunSeriesCommand({path.string()}, ModelConfiguration(), out, err, false);
  took = Clock::now() - start;
  error = err.str();
  return status == kRunnerSuccess;
}

}  // namespace meresszim::bench
