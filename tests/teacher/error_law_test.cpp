// The error law of the check: the Irwin–Hall law of order 50 against known values, and the
// check's bounds against the false-alarm rate they promise.
#include <gtest/gtest.h>

#include <cmath>

#include "error_law.h"

namespace meresszim::teacher {
namespace {

TEST(ErrorLaw, IrwinHallCdfMatchesClosedForms) {
  // n = 2: the triangle; n = 3 at 1: 1/6; symmetry of every order about n/2.
  EXPECT_NEAR(IrwinHallCdf(2, 0.5), 0.125, 1e-15);
  EXPECT_NEAR(IrwinHallCdf(2, 1.5), 0.875, 1e-15);
  EXPECT_NEAR(IrwinHallCdf(3, 1.0), 1.0 / 6, 1e-15);
  EXPECT_NEAR(IrwinHallCdf(50, 25.0), 0.5, 1e-12);
  EXPECT_NEAR(IrwinHallCdf(50, 20.0) + IrwinHallCdf(50, 30.0), 1.0, 1e-12);
  // Far tail: P(S ≤ 1) = 1/50!, which the textbook alternating sum loses to cancellation.
  EXPECT_NEAR(IrwinHallCdf(50, 1.0) / (1.0 / std::tgamma(51.0)), 1.0, 1e-9);
  EXPECT_EQ(IrwinHallCdf(50, 0.0), 0.0);
  EXPECT_EQ(IrwinHallCdf(50, 50.0), 1.0);
}

TEST(ErrorLaw, TailNearTheNormalOneInTheMiddle) {
  // S has variance 50/12; one standard deviation out the two-sided tail is close to 0.3173.
  EXPECT_NEAR(TwoSidedTail(25 + std::sqrt(50.0 / 12)), 0.3173, 0.002);
  EXPECT_DOUBLE_EQ(TwoSidedTail(25), 1.0);
}

TEST(ErrorLaw, BoundsLieBeyondTheNormalQuantilesAndNarrowWithMoreMeasurements) {
  // A quarter of 1e-4 on each tail: the normal quantile is 4.06 standard deviations; a Chernoff
  // bound is a little wider.
  const CheckBounds hundred = BoundsFor(100, 1e-4);
  const double sdOfMean = std::sqrt(50.0 / 12 / 100);
  EXPECT_GT(hundred.meanBound, 4.06 * sdOfMean);
  EXPECT_LT(hundred.meanBound, 4.7 * sdOfMean);
  EXPECT_LT(hundred.squaresLow, 50.0 / 12);
  EXPECT_GT(hundred.squaresHigh, 50.0 / 12);
  const CheckBounds thousand = BoundsFor(1000, 1e-4);
  EXPECT_LT(thousand.meanBound, hundred.meanBound);
  EXPECT_LT(thousand.squaresHigh, hundred.squaresHigh);
  EXPECT_GT(thousand.squaresLow, hundred.squaresLow);
}

}  // namespace
}  // namespace meresszim::teacher
