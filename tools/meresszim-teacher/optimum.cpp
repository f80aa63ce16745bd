// The extremum of a quadratic over a rectangle, in closed form. The noiseless response is
// y0 = s · P + C11 with
//   P = C0 (xA − C1)² + C2 (xB − C3)² + C4 (xA − C5)(xB − C6) + C7 (xA − C8) + C9 (xB − C10)
// in the coded values xA and xB of the model's factors a and b (model/simulation.cpp). Where it
// is largest (or smallest) on the coded square, the gradient of P vanishes in the directions left
// free there: inside, two linear equations; on an edge, one; at a corner, none. So the optimum is
// among the interior solution, each edge's solution and the four corners, whichever of them lie
// in the square, and comparing their responses finds it. When a = b, one factor plays both parts
// (xA = xB = x): P is a quadratic in x, and its one stationary point and the two ends remain.
#include "optimum.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/simulation.h"
#include "teacher.h"

namespace meresszim::teacher {

namespace {

// The polynomial's coefficients C0 … C10 by the part each plays in P; C11 only shifts y0.
struct Polynomial {
  double squareA;  // C0: the weight of the square in xA
  double centreA;  // C1: where that square is centred
  double squareB;  // C2: the weight of the square in xB
  double centreB;  // C3: likewise
  double cross;    // C4: the interaction's weight
  double crossA;   // C5: the interaction's origin in xA
  double crossB;   // C6: and in xB
  double slopeA;   // C7: the linear term in xA (its origin C8 only shifts P)
  double slopeB;   // C9: the linear term in xB (its origin C10 likewise)
};

Polynomial PolynomialOf(const std::array<double, 12>& C) {
  return {.squareA = C[0],
          .centreA = C[1],
          .squareB = C[2],
          .centreB = C[3],
          .cross = C[4],
          .crossA = C[5],
          .crossB = C[6],
          .slopeA = C[7],
          .slopeB = C[9]};
}

}  // namespace

Optimum TrueOptimum(const ProcessModel& model) {
  const int a = model.TermFactorA, b = model.TermFactorB;
  const double s = model.ResponseSign > 0 ? 1.0 : (model.ResponseSign < 0 ? -1.0 : 0.0);
  const Polynomial p = PolynomialOf(model.Coefficients);
  // The curvature of y0 in (xA, xB): s · [[2 C0, C4], [C4, 2 C2]], or along xA = xB when one
  // factor plays both parts.
  Optimum best;
  if (a == b) {
    best.maximum = !(s * (p.squareA + p.squareB + p.cross) > 0);
  } else {
    const double haa = 2 * s * p.squareA, hbb = 2 * s * p.squareB, hab = s * p.cross;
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
    // dP/dx = 2 C0 (x − C1) + 2 C2 (x − C3) + C4 (2 x − C5 − C6) + C7 + C9 vanishes.
    const double denominator = 2 * (p.squareA + p.squareB + p.cross);
    if (denominator != 0) {
      const double x = (2 * p.squareA * p.centreA + 2 * p.squareB * p.centreB +
                        p.cross * (p.crossA + p.crossB) - p.slopeA - p.slopeB) /
                       denominator;
      candidates.emplace_back(x, x);
    }
  } else {
    for (const double x : {aLo, aHi})
      for (const double y : {bLo, bHi}) candidates.emplace_back(x, y);
    // Stationary points on the edges and inside: ∂P/∂xA = 2 C0 (xA − C1) + C4 (xB − C6) + C7 and
    // ∂P/∂xB = 2 C2 (xB − C3) + C4 (xA − C5) + C9 vanish.
    const auto bAt = [&p](double x) {
      return p.centreB - (p.cross * (x - p.crossA) + p.slopeB) / (2 * p.squareB);
    };
    const auto aAt = [&p](double y) {
      return p.centreA - (p.cross * (y - p.crossB) + p.slopeA) / (2 * p.squareA);
    };
    if (p.squareB != 0)
      for (const double x : {aLo, aHi}) candidates.emplace_back(x, bAt(x));
    if (p.squareA != 0)
      for (const double y : {bLo, bHi}) candidates.emplace_back(aAt(y), y);
    // Inside: [[2 C0, C4], [C4, 2 C2]] (xA, xB) = (r1, r2), by Cramer's rule.
    const double det = 4 * p.squareA * p.squareB - p.cross * p.cross;
    if (det != 0) {
      const double r1 = 2 * p.squareA * p.centreA + p.cross * p.crossB - p.slopeA;
      const double r2 = 2 * p.squareB * p.centreB + p.cross * p.crossA - p.slopeB;
      candidates.emplace_back((2 * p.squareB * r1 - p.cross * r2) / det,
                              (2 * p.squareA * r2 - p.cross * r1) / det);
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
