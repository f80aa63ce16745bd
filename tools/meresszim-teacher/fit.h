// The least-squares fit of the full second-order model to a student's measurements, and the
// search for the extremum of a fitted surface over a box. Pure arithmetic on coded values: the
// grade (grade.h) builds on it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/process_model.h"

namespace meresszim::teacher {

// y = b0 + Σ bi xi + Σ bii xi² + Σ_{i<j} bij xi xj in the coded values xi of the factors that
// vary in the measurements.
struct QuadraticFit {
  std::vector<int> factors;          // the varying factors, numbered from 1
  std::vector<double> coefficients;  // b0, the bi, the bii, then the bij in order (i, j), i < j
  double residualSd = 0;
  double At(const std::vector<double>& coded) const;  // one coded value per entry of factors
};

// Nothing, with the reason in `why`, when the measurements cannot determine the model.
std::optional<QuadraticFit> FitQuadratic(const ProcessModel& model,
                                         const std::vector<std::vector<double>>& factors,
                                         const std::vector<double>& results, std::string& why);

// The least-squares solution of a x = y (Eigen's column-pivoting Householder QR); nothing when the
// columns of a are (nearly) dependent.
std::optional<std::vector<double>> LeastSquares(const std::vector<std::vector<double>>& a, const std::vector<double>& y);

// The point of the box lo … hi (per coordinate) where f is largest (or smallest): a grid, then a
// shrinking pattern search.
std::vector<double> SearchBox(const std::function<double(const std::vector<double>&)>& f,
                              const std::vector<double>& lo, const std::vector<double>& hi, bool maximum);

}  // namespace meresszim::teacher
