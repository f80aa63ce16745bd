// Timings of our code and of its baseline, taken in turn within the same iterations so that both
// meet the same machine; reported as the two medians and "ratio", ours over the baseline's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace meresszim::bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

class PairedTimings {
 public:
  // Ours is also the iteration's time as the benchmark library reports it.
  void Add(benchmark::State& state, Clock::duration ours, double baselineMs) {
    oursMs_.push_back(Milliseconds(ours));
    baselineMs_.push_back(baselineMs);
    state.SetIterationTime(std::chrono::duration<double>(ours).count());
  }
  void Add(benchmark::State& state, Clock::duration ours, Clock::duration baseline) {
    Add(state, ours, Milliseconds(baseline));
  }

  void Report(benchmark::State& state, const std::string& oursCounter, const std::string& baselineCounter) const {
    const double ours = Median(oursMs_);
    const double baseline = Median(baselineMs_);
    state.counters[oursCounter] = ours;
    state.counters[baselineCounter] = baseline;
    state.counters["ratio"] = ours / baseline;
  }

 private:
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  }

  std::vector<double> oursMs_;
  std::vector<double> baselineMs_;
};

}  // namespace meresszim::bench
