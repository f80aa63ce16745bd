#include "optimum.h"

#include <algorithm>
#include <utility>

#include "model/simulation.h"
#include "teacher.h"

namespace meresszim::teacher {

Optimum TrueOptimum(const ProcessModel& model) {
  const int a = model.TermFactorA, b = model.TermFactorB;
  const double s = model.ResponseSign > 0 ? 1.0 : (model.ResponseSign < 0 ? -1.0 : 0.0);
  const auto& C = model.Coefficients;
  // The curvature of y0 in (xA, xB): s · [[2 C0, C4], [C4, 2 C2]], or along xA = xB when one
  // factor plays both parts.
  Optimum best;
  if (a == b) {
    best.maximum = !(s * (C[0] + C[2] + C[4]) > 0);
  } else {
    const double haa = 2 * s * C[0], hbb = 2 * s * C[2], hab = s * C[4];
    const bool convex = haa > 0 && haa * hbb - hab * hab > 0;
    best.maximum = !convex;
  }
  const auto range = [&model](int i) {
    return std::pair{std::min(model.CodedLow[i], model.CodedHigh[i]),
                     std::max(model.CodedLow[i], model.CodedHigh[i])};
  };
  const auto [aLo, aHi] = range(a);
  const auto [bLo, bHi] = range(b);
  std::vector<std::pair<double, double>> candidates;
  if (a == b) {
    candidates = {{aLo, aLo}, {aHi, aHi}};
    const double denominator = 2 * (C[0] + C[2] + C[4]);
    if (denominator != 0) {
      const double x = (2 * C[0] * C[1] + 2 * C[2] * C[3] + C[4] * (C[5] + C[6]) - C[7] - C[9]) / denominator;
      candidates.emplace_back(x, x);
    }
  } else {
    for (const double x : {aLo, aHi})
      for (const double y : {bLo, bHi}) candidates.emplace_back(x, y);
    // Stationary points on the edges and inside: ∂P/∂xA = 2 C0 (xA − C1) + C4 (xB − C6) + C7 and
    // ∂P/∂xB = 2 C2 (xB − C3) + C4 (xA − C5) + C9 vanish.
    const auto bAt = [&C](double x) { return C[3] - (C[4] * (x - C[5]) + C[9]) / (2 * C[2]); };
    const auto aAt = [&C](double y) { return C[1] - (C[4] * (y - C[6]) + C[7]) / (2 * C[0]); };
    if (C[2] != 0)
      for (const double x : {aLo, aHi}) candidates.emplace_back(x, bAt(x));
    if (C[0] != 0)
      for (const double y : {bLo, bHi}) candidates.emplace_back(aAt(y), y);
    const double det = 4 * C[0] * C[2] - C[4] * C[4];
    if (det != 0) {
      const double r1 = 2 * C[0] * C[1] + C[4] * C[6] - C[7], r2 = 2 * C[2] * C[3] + C[4] * C[5] - C[9];
      candidates.emplace_back((2 * C[2] * r1 - C[4] * r2) / det, (2 * C[0] * r2 - C[4] * r1) / det);
    }
  }
  bool found = false;
  std::pair<double, double> at{};
  for (const auto& [x, y] : candidates) {
    if (!(x >= aLo && x <= aHi && y >= bLo && y <= bHi)) continue;
    const double value = ResponseAtCoded(model, x, y);
    if (!found || (best.maximum ? value > best.y : value < best.y)) {
      found = true;
      best.y = value;
      at = {x, y};
    }
  }
  for (int i = 1; i <= model.FactorCount; ++i) best.factors.push_back(model.FactorValue[i]);
  best.factors[static_cast<std::size_t>(a - 1)] = NaturalValue(model, a, at.first);
  best.factors[static_cast<std::size_t>(b - 1)] = NaturalValue(model, b, at.second);
  return best;
}

}  // namespace meresszim::teacher
