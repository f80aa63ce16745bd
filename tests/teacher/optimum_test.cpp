// The true optimum of a model, exactly, in each of its cases: inside the coded square, on its
// edge, and with one factor in both parts of the polynomial. Each expected point is worked out
// by hand below and checked again against a fine grid of the square.
#include "optimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

#include "model/simulation.h"

namespace meresszim::teacher {
namespace {

// y0 = s · P + C11, P = C0 (xA − C1)² + C2 (xB − C3)² + C4 (xA − C5)(xB − C6) + C7 (xA − C8) +
// C9 (xB − C10), in the coded values xA of factor a and xB of factor b.
struct OptimumCase {
  std::string name;
  std::array<double, 12> coefficients;
  int sign;  // s
  int a, b;
  bool maximum;
  double codedA, codedB;  // where the optimum is
  double y;               // and its response
};

// Three factors: 1 from 20 to 80, 2 from 0 to 10, both coded −1 … 1; 3 has no effect and stands
// at its default, 7.
ProcessModel ModelOf(const OptimumCase& c) {
  ProcessModel model;
  model.FactorCount = 3;
  for (FactorArray* array : {&model.FactorMin, &model.FactorMax, &model.CodedLow, &model.CodedHigh,
                             &model.FactorValue, &model.CodedValue})
    array->Create(3);
  const double ranges[3][2] = {{20, 80}, {0, 10}, {0, 100}};
  for (int i = 1; i <= 3; ++i) {
    model.FactorMin[i] = ranges[i - 1][0];
    model.FactorMax[i] = ranges[i - 1][1];
    model.CodedLow[i] = -1;
    model.CodedHigh[i] = 1;
    model.FactorValue[i] = i == 3 ? 7 : ranges[i - 1][0];
  }
  model.Coefficients = c.coefficients;
  model.ResponseSign = static_cast<std::int16_t>(c.sign);
  model.TermFactorA = static_cast<std::int16_t>(c.a);
  model.TermFactorB = static_cast<std::int16_t>(c.b);
  return model;
}

double Natural(int factor, double coded) { return factor == 1 ? 50 + 30 * coded : 5 + 5 * coded; }

void PrintTo(const OptimumCase& c, std::ostream* out) { *out << c.name; }

class TrueOptimumTest : public testing::TestWithParam<OptimumCase> {};

TEST_P(TrueOptimumTest, FindsTheWorkedOutOptimum) {
  const OptimumCase& c = GetParam();
  const ProcessModel model = ModelOf(c);
  const Optimum optimum = TrueOptimum(model);
  EXPECT_EQ(optimum.maximum, c.maximum);
  EXPECT_NEAR(optimum.y, c.y, 1e-12);
  ASSERT_EQ(optimum.factors.size(), 3u);
  std::array<double, 3> expected{model.FactorValue[1], model.FactorValue[2], 7};
  expected[static_cast<std::size_t>(c.a - 1)] = Natural(c.a, c.codedA);
  expected[static_cast<std::size_t>(c.b - 1)] = Natural(c.b, c.codedB);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(optimum.factors[i], expected[i], 1e-9) << "factor " << i + 1;

  // No point of a 401 × 401 grid of the square (of its diagonal, when one factor plays both
  // parts) does better, and the best of them comes within the grid's resolution.
  constexpr int kSteps = 400;
  double best = c.maximum ? -1e300 : 1e300;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= (c.a == c.b ? 0 : kSteps); ++j) {
      const double xA = -1 + 2.0 * i / kSteps, xB = c.a == c.b ? xA : -1 + 2.0 * j / kSteps;
      const double y = ResponseAtCoded(model, xA, xB);
      best = c.maximum ? std::max(best, y) : std::min(best, y);
    }
  }
  EXPECT_NEAR(optimum.y, best, 1e-3);
  EXPECT_TRUE(c.maximum ? optimum.y >= best - 1e-12 : optimum.y <= best + 1e-12) << best;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrueOptimumTest,
    testing::Values(
        // −P with P convex: 2 (xA − 0.3) + 0.5 (xB − 0.4) = 0 and 4 (xB + 0.4) + 0.5 (xA − 0.2) = 0
        // give xA = 3.95 / 7.75 = 79/155 and xB = −3.4 / 7.75 = −68/155, where
        // P = P(0, 0) + ½ (−0.8 xA + 1.5 xB) = 0.45 − 82.6/155 = −257/3100.
        OptimumCase{"InteriorMaximum",
                    {1, 0.3, 2, -0.4, 0.5, 0.2, 0.4, 0, 0, 0, 0, 50},
                    -1,
                    1,
                    2,
                    true,
                    79.0 / 155,
                    -68.0 / 155,
                    50 + 257.0 / 3100},
        // +P: 2 (xA − 0.5) + 0.4 = 0 and 2 (xB − 0.2) − 0.2 = 0 give (0.3, 0.3), where
        // P = 0.04 + 0.12 + 0.01 + 0.14 = 0.31.
        OptimumCase{"InteriorMinimum",
                    {1, 0.5, 1, 0.2, 0, 0, 0, 0.4, 0, -0.2, 1, 10},
                    1,
                    1,
                    2,
                    false,
                    0.3,
                    0.3,
                    10.31},
        // −P: P's stationary point has xB = 6.32 / 3.84 > 1, so the maximum is on the edge xB = 1,
        // where 2 (xA − 0.2) + 0.4 · 1.5 = 0 gives xA = −0.1 and P = 0.09 + 0.25 − 0.36 = −0.02.
        OptimumCase{"MaximumOnAnEdge",
                    {1, 0.2, 1, 1.5, 0.4, 0.5, -0.5, 0, 0, 0, 0, 50},
                    -1,
                    1,
                    2,
                    true,
                    -0.1,
                    1,
                    50.02},
        // The factors in the other order (factor 2 is a): P's stationary point has
        // xA = −15.52 / 7.36 < −1, so the minimum is on the edge xA = −1, where
        // 4 (xB − 0.25) − 0.8 · 1.5 = 0 gives xB = 0.55 and P = 0.36 + 0.18 − 1.26 = −0.72.
        OptimumCase{"MinimumOnAnEdgeFactorsSwapped",
                    {1, -1.6, 2, 0.25, 0.8, 0.5, -0.5, 0, 0, 0, 0, 3},
                    1,
                    2,
                    1,
                    false,
                    -1,
                    0.55,
                    3 - 0.72},
        // A saddle: its maximum, on the edge xA = 1 at the edge's stationary point xB = 0.
        OptimumCase{
            "SaddleMaximumOnAnEdge", {1, -0.2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 2, true, 1, 0, 1.44},
        // Factor 2 in both parts: P(x) = 1.7 x² − 0.7 x + 0.33, convex, so −P has its maximum at
        // x = 0.7 / 3.4, where P = 0.33 − 0.49 / 6.8.
        OptimumCase{"OneFactorInBothParts",
                    {1, 0.5, 0.5, -0.4, 0.2, 0, 1, 0.1, 0, 0, 0, 20},
                    -1,
                    2,
                    2,
                    true,
                    0.7 / 3.4,
                    0.7 / 3.4,
                    20 - 0.33 + 0.49 / 6.8},
        // Factor 1 in both parts, P = (x − 2)²: the minimum at the end x = 1.
        OptimumCase{
            "OneFactorInBothPartsAtAnEnd", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 1, false, 1, 1, 1}),
    [](const testing::TestParamInfo<OptimumCase>& info) { return info.param.name; });

}  // namespace
}  // namespace meresszim::teacher
