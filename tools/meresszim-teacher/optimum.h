// The true optimum of a student's model, exactly: the noiseless response is a quadratic in the
// two active factors' coded values, so its extremum inside the ranges lies at a corner, at a
// stationary point of an edge, or at the stationary point inside; each candidate is evaluated.
#pragma once

#include <vector>

#include "model/process_model.h"

namespace meresszim::teacher {

// The optimum of the noiseless response inside the factor ranges: its maximum when the
// response is concave, its minimum when it is convex, otherwise (a saddle, a ridge) its maximum.
// factors[i − 1] is factor i in natural units; a factor without effect stands at its default.
struct Optimum {
  std::vector<double> factors;
  double y = 0;
  bool maximum = true;
};
Optimum TrueOptimum(const ProcessModel& model);

}  // namespace meresszim::teacher
