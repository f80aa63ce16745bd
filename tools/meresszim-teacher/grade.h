// The grade: the full second-order model fitted by least squares to a student's measurements,
// set against the student's true model, as one self-contained HTML page with SVG contour
// pictures of the true and the fitted response surface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit.h"
#include "model/process_model.h"
#include "teacher.h"

namespace meresszim::teacher {

struct Grade {
  std::vector<int> active;         // TermFactorA and TermFactorB (one when they are the same)
  std::vector<std::string> terms;  // "b0", "x1", "x1²", "x1·x2", … of the active factors
  std::vector<double> fitted;      // per term; NaN when the fit has no such term
  std::vector<double> truth;       // per term, of the noiseless response
  Optimum trueOptimum;
  Optimum fittedOptimum;  // over the ranges of the varying factors
  QuadraticFit fit;
  std::vector<std::vector<double>> points;  // the measured factor values
};

std::optional<Grade> GradeMeasurements(const ProcessModel& model,
                                       const std::vector<std::vector<double>>& factors,
                                       const std::vector<double>& results, std::string& why);

// The grade's page. `verdict` (HTML) stands at its top: the check's verdict on the same file.
std::string GradePage(const ProcessModel& model, const Grade& grade, const std::string& code,
                      const std::string& fileName, const FactorNames& names = {},
                      const std::string& verdict = {});

// How far the fitted optimum lies from the true one: per active factor in its units and in % of
// its range, and in the response.
struct OptimumMiss {
  std::vector<int> factors;
  std::vector<double> units;
  std::vector<double> percent;
  double y = 0;
};
OptimumMiss MissOf(const ProcessModel& model, const Grade& grade);

}  // namespace meresszim::teacher
