// One simulated measurement with the shipped model, against the floor of its error term: a
// measurement reseeds the generator from the clock before each of its 50 uniform draws, so no
// implementation can do less than 50 clock reads and 50 draws. Both run in the same iterations;
// the counter "ratio" is SimulateResponse's time over the floor's. BM_ClockTicks shows what one
// of those 50 clock reads costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/configuration.h"
#include "model/decimal.h"
#include "model/simulation.h"

namespace {

using Clock = std::chrono::steady_clock;
using meresszim::ProcessModel;

constexpr int kMeasurements = 10'000;  // per iteration, for each side

ProcessModel ShippedModel() {
  ProcessModel state;
  meresszim::LoadModelConfiguration(state, meresszim::ModelConfiguration(),
                                    meresszim::DetectDecimalSeparator([](const std::string& text) { return text; }));
  return state;
}

// The error's draws as a measurement makes them, without the model around them.
float ErrorFloor(meresszim::NoiseGenerator& generator) {
  return meresszim::SumOfDraws(meresszim::ClockSeededDraws(generator));
}

void BM_SimulateResponse(benchmark::State& state) {
  ProcessModel model = ShippedModel();
  meresszim::NoiseGenerator generator;

  Clock::duration simulateTime{};
  Clock::duration floorTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMeasurements; ++i) benchmark::DoNotOptimize(meresszim::SimulateResponse(model));
    const Clock::time_point simulatedAt = Clock::now();
    for (int i = 0; i < kMeasurements; ++i) benchmark::DoNotOptimize(ErrorFloor(generator));
    const Clock::time_point flooredAt = Clock::now();
    simulateTime += simulatedAt - start;
    floorTime += flooredAt - simulatedAt;
    state.SetIterationTime(std::chrono::duration<double>(simulatedAt - start).count());
  }
  const double measurements = double(state.iterations()) * kMeasurements;
  state.counters["ns_per_measurement"] =
      std::chrono::duration<double, std::nano>(simulateTime).count() / measurements;
  state.counters["floor_ns"] = std::chrono::duration<double, std::nano>(floorTime).count() / measurements;
  state.counters["ratio"] =
      std::chrono::duration<double>(simulateTime) / std::chrono::duration<double>(floorTime);
}

void BM_ClockTicks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(meresszim::ClockTicks());
}

BENCHMARK(BM_SimulateResponse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ClockTicks);

}  // namespace
