// The hidden process: factor values on their natural scales are mapped to the coded scale,
// a second-order polynomial in two coded factors gives the noiseless response, and a random
// error is combined with it by the configured transformation.
#pragma once

#include "model/program_state.h"

namespace meresszim {

// Maps x linearly so that lo goes to codedLow and hi to codedHigh; extrapolates outside.
double ScaleToCoded(double x, double lo, double hi, double codedLow, double codedHigh);

// Sum of 50 uniform draws, standardised: mean + sigma · (S − 25) / √5.
double DrawNoise(ProgramState& state, double mean, double sigma);

// The noiseless response y0 for the current FactorValue; rewrites CodedValue.
double NoiselessResponse(ProgramState& state);

// One simulated measurement at the current FactorValue. Throws RunTimeError when the
// configuration breaks the model's rules or the response leaves the transformation's domain.
double SimulateResponse(ProgramState& state);

// SimulateResponse again for as long as it yields exactly 0; the first other value becomes
// LastResult. Gives up after kMaxSuccessiveZeroResults zeros in a row and returns 0, leaving
// LastResult as it was, so a degenerate model cannot hang.
inline constexpr int kMaxSuccessiveZeroResults = 1000;
double MeasureNonZero(ProgramState& state);

}  // namespace meresszim
