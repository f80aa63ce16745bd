// The law of the program's measurement error, exactly: the sum S of 50 independent uniform
// draws on [0, 1) (the Irwin–Hall law of order 50), which the model turns into the error
// e = NoiseSigma · (S − 25) / √5 and combines with the noiseless response by the transformation.
// From a measurement and the noiseless response at its factor values, S can be read back; on a
// genuine file every S lies in [0, 50] and the S of a file's measurements are independent
// draws of this law. The check's thresholds are Chernoff bounds on that law, so that a genuine
// file fails with a probability no larger than the one asked for, whatever its size.
#pragma once

#include <optional>

#include "model/process_model.h"

namespace meresszim::teacher {

inline constexpr int kUniformsPerError = 50;

// P(S ≤ x) for the sum S of n uniforms on [0, 1), exactly (a recursion of positive terms).
double IrwinHallCdf(int n, double x);

// How likely the measurement's error is: P(|S − 25| ≥ |s − 25|) for the s read back.
double TwoSidedTail(double s);

// The sum of draws that gives measurement y at noiseless response y0, or nothing when no error
// can give y (outside the transformation's range). NoiseSigma must not be 0.
std::optional<double> SumOfDrawsFor(const ProcessModel& model, double y0, double y);

// The bounds a genuine file of m measurements stays within with probability at least 1 − alpha:
// each S in [−slack, 50 + slack] (always, up to rounding), the mean of S − 25 within ±meanBound,
// and the mean of (S − 25)² within [squaresLow, squaresHigh]. alpha is spent a quarter on each
// tail of the two means.
struct CheckBounds {
  double meanBound = 0;
  double squaresLow = 0;
  double squaresHigh = 0;
};
CheckBounds BoundsFor(int m, double alpha);

// log f(s) for the density f of S, from a fine grid; −∞ outside [0, 50]. Used to tell which of
// several models a file fits best.
double LogDensityOfSum(double s);

inline constexpr double kVarianceOfSum = kUniformsPerError / 12.0;  // of S: 50 · 1/12

}  // namespace meresszim::teacher
