// The least squares under the teacher's fit, against a published reference.
#include "fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace meresszim::teacher {
namespace {

// NIST StRD, Longley: total derived employment against the GNP deflator, GNP, the unemployed,
// the armed forces, the population and the year, 1947–1962. Its predictors are nearly dependent
// (the year against the population and GNP), so a solver that forms the normal equations loses
// most of its digits here; a Householder QR in double keeps about twelve.
constexpr double kLongley[16][7] = {
    // y, x1 … x6
    {60323, 83.0, 234289, 2356, 1590, 107608, 1947},  {61122, 88.5, 259426, 2325, 1456, 108632, 1948},
    {60171, 88.2, 258054, 3682, 1616, 109773, 1949},  {61187, 89.5, 284599, 3351, 1650, 110929, 1950},
    {63221, 96.2, 328975, 2099, 3099, 112075, 1951},  {63639, 98.1, 346999, 1932, 3594, 113270, 1952},
    {64989, 99.0, 365385, 1870, 3547, 115094, 1953},  {63761, 100.0, 363112, 3578, 3350, 116219, 1954},
    {66019, 101.2, 397469, 2904, 3048, 117388, 1955}, {67857, 104.6, 419180, 2822, 2857, 118734, 1956},
    {68169, 108.4, 442769, 2936, 2798, 120445, 1957}, {66513, 110.8, 444546, 4681, 2637, 121950, 1958},
    {68655, 112.6, 482704, 3813, 2552, 123366, 1959}, {69564, 114.2, 502601, 3931, 2514, 125368, 1960},
    {69331, 115.7, 518173, 4806, 2572, 127852, 1961}, {70551, 116.9, 554894, 4007, 2827, 130081, 1962},
};
// The certified coefficients b0 (the intercept) … b6 and residual standard deviation.
constexpr double kLongleyCoefficients[7] = {-3482258.63459582, 15.0618722713733,  -0.358191792925910E-01,
                                            -2.02022980381683, -1.03322686717359, -0.511041056535807E-01,
                                            1829.15146461355};
constexpr double kLongleyResidualSd = 304.854073561965;

TEST(LeastSquares, AgreesWithTheCertifiedLongleyRegression) {
  std::vector<std::vector<double>> a;
  std::vector<double> y;
  for (const auto& row : kLongley) {
    a.push_back({1.0, row[1], row[2], row[3], row[4], row[5], row[6]});
    y.push_back(row[0]);
  }
  const auto b = LeastSquares(a, y);
  ASSERT_TRUE(b.has_value());
  ASSERT_EQ(b->size(), 7u);
  // Seven significant digits of each: a relative tolerance of 1e-7.
  for (std::size_t j = 0; j < 7; ++j)
    EXPECT_NEAR((*b)[j] / kLongleyCoefficients[j], 1.0, 1e-7) << "b" << j << " = " << (*b)[j];

  double rss = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    double predicted = 0;
    for (std::size_t j = 0; j < 7; ++j) predicted += (*b)[j] * a[i][j];
    rss += (y[i] - predicted) * (y[i] - predicted);
  }
  EXPECT_NEAR(std::sqrt(rss / (16 - 7)) / kLongleyResidualSd, 1.0, 1e-7);
}

// A column that is a combination of the others leaves the solution undetermined: nothing, rather
// than the huge coefficients a division by a rounding error would give.
TEST(LeastSquares, RefusesDependentColumns) {
  std::vector<std::vector<double>> a;
  std::vector<double> y;
  for (const auto& row : kLongley) {
    a.push_back({1.0, row[6], 2 * row[6] - 1947});  // the third column is 2 x − 1947 · (the first)
    y.push_back(row[0]);
  }
  EXPECT_FALSE(LeastSquares(a, y).has_value());
}

}  // namespace
}  // namespace meresszim::teacher
