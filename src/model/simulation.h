// The hidden process: factor values on their natural scales are mapped to the coded scale,
// a second-order polynomial in two coded factors gives the noiseless response, and a random
// error is combined with it by the configured transformation.
//
// The error's uniform draws come from a source handed in by the caller: anything that returns
// a float in [0, 1) when called. The overloads without one draw from the program's
// clock-seeded generator in ProcessModel::Noise; tests and the benchmarks name their own.
#pragma once

#include <type_traits>

#include "model/noise_generator.h"
#include "model/process_model.h"
#include "platform/user_message.h"

namespace meresszim {

template <typename Source>
concept UniformDrawSource = std::is_invocable_r_v<float, Source&>;

inline constexpr int kDrawsPerError = 50;

// Maps x linearly so that lo goes to codedLow and hi to codedHigh; extrapolates outside.
double ScaleToCoded(double x, double lo, double hi, double codedLow, double codedHigh);

// The 50 uniform draws of one error, added in single precision.
template <UniformDrawSource Source>
float SumOfDraws(Source&& draw) {
  float sum = 0.0f;
  for (int k = 0; k < kDrawsPerError; ++k) sum = sum + draw();
  return sum;
}

// mean + sigma · (S − 25) / √5 for the sum S of one error's draws.
double StandardisedError(float sum, double mean, double sigma);

template <UniformDrawSource Source>
double DrawNoise(Source&& draw, double mean, double sigma) {
  return StandardisedError(SumOfDraws(draw), mean, sigma);
}
double DrawNoise(ProcessModel& model, double mean, double sigma);

// The noiseless response y0 for the current FactorValue; rewrites CodedValue.
double NoiselessResponse(ProcessModel& model);
// The same polynomial at the coded values xA, xB of the two factors that enter it.
double ResponseAtCoded(const ProcessModel& model, double xA, double xB);

// The measurement from y0 and the error e, by TransformKind. Throws RunTimeError when the
// result leaves the transformation's domain or is not finite.
double CombineError(const ProcessModel& model, double y0, double e);

// One simulated measurement at the current FactorValue. Throws RunTimeError when the
// configuration breaks the model's rules or the response leaves the transformation's domain.
template <UniformDrawSource Source>
double SimulateResponse(ProcessModel& model, Source&& draw) {
  const double y0 = NoiselessResponse(model);
  return CombineError(model, y0, DrawNoise(draw, 0, model.NoiseSigma));
}
double SimulateResponse(ProcessModel& model);

// SimulateResponse again for as long as it yields exactly 0, and the first other value. Gives
// up after kMaxSuccessiveZeroResults zeros in a row and returns 0, so a degenerate model
// cannot hang; the caller then keeps its last real measurement.
inline constexpr int kMaxSuccessiveZeroResults = 1000;
template <UniformDrawSource Source>
double MeasureNonZero(ProcessModel& model, Source&& draw) {
  for (int attempt = 0; attempt < kMaxSuccessiveZeroResults; ++attempt) {
    const double result = SimulateResponse(model, draw);
    if (result != 0.0) return result;
  }
  return 0.0;
}
double MeasureNonZero(ProcessModel& model);

// What both modes show when MeasureNonZero gave up.
UserMessage ZeroResultsMessage();

}  // namespace meresszim
