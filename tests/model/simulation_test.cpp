#include "model/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/shipped_model.h"

namespace meresszim {
namespace {

void SetFactors(ProcessModel& state, std::vector<double> values) {
  for (int i = 1; i <= static_cast<int>(values.size()); ++i) state.FactorValue[i] = values[i - 1];
}

// 44 draws of 0.5 and 6 of 0.75 in every 50 add up to exactly 26.5 in single precision.
struct DrawsSumming26_5 {
  float operator()() { return count++ % 50 < 44 ? 0.5f : 0.75f; }
  int count = 0;
};

// Every draw the same value.
struct ConstantDraws {
  float operator()() const { return value; }
  float value;
};

TEST(ScaleToCoded, MapsTheRangeOntoTheCodedScale) {
  EXPECT_DOUBLE_EQ(ScaleToCoded(0, 0, 240, -4, 4), -4);
  EXPECT_DOUBLE_EQ(ScaleToCoded(240, 0, 240, -4, 4), 4);
  EXPECT_DOUBLE_EQ(ScaleToCoded(120, 0, 240, -4, 4), 0);
  EXPECT_DOUBLE_EQ(ScaleToCoded(300, 0, 240, -4, 4), 6);  // extrapolated, not clamped
  EXPECT_DOUBLE_EQ(ScaleToCoded(0, 0, 100, 2, -2), 2);    // a downward scale
  EXPECT_DOUBLE_EQ(ScaleToCoded(100, 0, 100, 2, -2), -2);
  EXPECT_THROW(ScaleToCoded(5, 7, 7, -1, 1), RunTimeError);
}

struct NoiselessCase {
  const char* name;
  std::vector<double> factors;
  double y0;
};

class NoiselessResponseTest : public testing::TestWithParam<NoiselessCase> {};

TEST_P(NoiselessResponseTest, MatchesTheReferenceValues) {
  ProcessModel state = ShippedModel();
  SetFactors(state, GetParam().factors);
  EXPECT_NEAR(NoiselessResponse(state), GetParam().y0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Shipped, NoiselessResponseTest,
                         testing::Values(NoiselessCase{"Defaults", {13, 250, 42}, 596.911973},
                                         NoiselessCase{"Centre", {120, 350, 50}, 188.18},
                                         NoiselessCase{"HighCorner", {240, 490, 100}, 196.98},
                                         NoiselessCase{"LowCorner", {0, 210, 0}, 677.78}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoiselessResponse, WritesEveryCodedValueIncludingUnusedFactors) {
  ProcessModel state = ShippedModel();
  NoiselessResponse(state);
  EXPECT_NEAR(state.CodedValue[1], -3.566667, 1e-6);
  EXPECT_NEAR(state.CodedValue[2], -1.428571, 1e-6);
  EXPECT_NEAR(state.CodedValue[3], -0.32, 1e-12);
}

TEST(NoiselessResponse, FactorOutsideThePolynomialChangesNothing) {
  ProcessModel state = ShippedModel();
  const double y0 = NoiselessResponse(state);
  for (double x3 : {0.0, 100.0, -1e6}) {
    state.FactorValue[3] = x3;
    EXPECT_EQ(NoiselessResponse(state), y0);
  }
  state.FactorMax[3] = 7;  // another range for factor 3 does not matter either
  EXPECT_EQ(NoiselessResponse(state), y0);
}

TEST(NoiselessResponse, OnlyTheSignOfResponseSignCounts) {
  ProcessModel state = ShippedModel();
  state.ResponseSign = 0;
  EXPECT_DOUBLE_EQ(NoiselessResponse(state), -50);
  state.ResponseSign = -7;
  EXPECT_NEAR(NoiselessResponse(state), -646.911973 - 50, 1e-6);
}

// Factor 1 at its default 13 stands for both xA and xB: x = −4 + 8·13/240 = −107/30 = −3.566667.
//   12·(x − 4.3)²           = 12·(−7.866667)²           = 742.613333
//   2.3·(x + 5)²            = 2.3·(1.433333)²           =   4.725222
//   6·(x − 4.3)·(x + 5)     = 6·(−7.866667)·(1.433333)  = −67.653333
//   4·(x − 4.3)             = 4·(−7.866667)             = −31.466667
//   21·(x + 5)              = 21·(1.433333)             =  30.1
//   P = 678.318556, y0 = P − 50 = 628.318556
TEST(NoiselessResponse, OneFactorModelWhenBothTermsNameTheSameFactor) {
  ProcessModel state = ShippedModel();
  state.TermFactorB = 1;
  state.FactorValue[2] = 490;  // no longer in the model
  EXPECT_NEAR(NoiselessResponse(state), 628.318556, 1e-6);
}

TEST(NoiselessResponse, BrokenConfigurationsRaiseTypedErrors) {
  {
    ProcessModel state = ShippedModel();
    state.FactorMax[3] = state.FactorMin[3];  // even an unused factor is scaled
    EXPECT_THROW(NoiselessResponse(state), RunTimeError);
  }
  for (std::int16_t term : {0, 4, -1}) {
    ProcessModel state = ShippedModel();
    state.TermFactorA = term;
    EXPECT_THROW(NoiselessResponse(state), RunTimeError) << term;
  }
  {
    ProcessModel state = ShippedModel();
    state.Coefficients[0] = 1e308;  // overflows in the first square term
    EXPECT_THROW(NoiselessResponse(state), RunTimeError);
  }
  {
    ProcessModel state = ShippedModel();
    state.FactorValue[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(NoiselessResponse(state), RunTimeError);
  }
}

struct TransformCase {
  const char* name;
  std::int16_t kind;
  double expected;
};

class TransformTest : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, CombinesTheErrorAsConfigured) {
  ProcessModel state = ShippedModel();
  state.TransformKind = GetParam().kind;
  // The reference values carry 8 to 10 significant digits.
  EXPECT_NEAR(SimulateResponse(state, DrawsSumming26_5{}) / GetParam().expected, 1.0, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(S26_5, TransformTest,
                         testing::Values(TransformCase{"Additive", 0, 598.253614},
                                         TransformCase{"Reciprocal", 1, 0.0016715319},
                                         TransformCase{"Logarithmic", 2, 2283.376254},
                                         TransformCase{"SquareRoot", 3, 24.459223},
                                         TransformCase{"OtherKindKeepsY0", 5, 596.911973}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulateResponse, ErrorSizeFollowsNoiseSigma) {
  ProcessModel state = ShippedModel();
  DrawsSumming26_5 draws;
  const double y0 = NoiselessResponse(state);
  state.NoiseSigma = 0;
  EXPECT_EQ(SimulateResponse(state, draws), y0);
  state.TransformKind = 3;
  EXPECT_EQ(SimulateResponse(state, draws), std::sqrt(y0));
  state.TransformKind = 0;
  state.NoiseSigma = -2;
  EXPECT_NEAR(SimulateResponse(state, draws), y0 - 1.341641, 1e-6);
}

TEST(SimulateResponse, ReciprocalKeepsY0WhenTheSumIsExactlyZero) {
  ProcessModel state = ShippedModel();
  state.ResponseSign = 0;  // y0 = C11
  state.TransformKind = 1;
  DrawsSumming26_5 draws;
  const double e = DrawNoise(draws, 0, state.NoiseSigma);
  state.Coefficients[11] = -e;
  EXPECT_EQ(SimulateResponse(state, draws), -e);
}

TEST(SimulateResponse, TransformationOutsideItsDomainIsAnError) {
  ProcessModel state = ShippedModel();
  DrawsSumming26_5 draws;
  state.ResponseSign = 0;
  state.TransformKind = 2;  // ln(-50)
  EXPECT_THROW(SimulateResponse(state, draws), RunTimeError);
  state.TransformKind = 3;  // sqrt(-50 + e)
  EXPECT_THROW(SimulateResponse(state, draws), RunTimeError);
  state.Coefficients[11] = 1;
  state.TransformKind = 2;
  state.NoiseSigma = 1e4;  // exp overflows
  EXPECT_THROW(SimulateResponse(state, draws), RunTimeError);
}

// An error of 1e308 · 10.96 overflows the sum or the square root's argument; every kind refuses
// to hand on a non-finite measurement.
TEST(SimulateResponse, NonFiniteResultIsAnErrorForEveryCheckedKind) {
  for (const std::int16_t kind : {0, 2, 3}) {
    ProcessModel state = ShippedModel();
    state.TransformKind = kind;
    state.NoiseSigma = 1e308;
    EXPECT_THROW(SimulateResponse(state, ConstantDraws{0.99f}), RunTimeError) << "kind " << kind;
  }
}

TEST(MeasureNonZero, RedrawsZeroAndGivesUpAfterTheBound) {
  ProcessModel state = ShippedModel();
  state.ResponseSign = 0;
  state.Coefficients[11] = 0;
  state.NoiseSigma = 0;  // every result is exactly 0
  EXPECT_EQ(MeasureNonZero(state), 0.0);

  int calls = 0;
  state.NoiseSigma = 1;
  const auto firstErrorZero = [&calls] { return (calls++ < 50) ? 0.5f : 0.75f; };
  const double result = MeasureNonZero(state, firstErrorZero);
  EXPECT_NE(result, 0.0);
  EXPECT_EQ(calls, 100);
}

TEST(DrawNoise, HasTheDistributionOfAStandardisedSumOf50Uniforms) {
  ProcessModel state;
  constexpr int kDraws = 20000;
  const double expectedSd = std::sqrt(50.0 / 12.0) / std::sqrt(5.0);  // 0.91287
  const double bound = 25.0 / std::sqrt(5.0);
  double sum = 0, sumSquares = 0, previous = std::numeric_limits<double>::quiet_NaN();
  // A generator reseeded from a clock that has not moved repeats its draws, call after call. Two
  // independent sums of 50 single-precision draws coincide now and then (about once in 200 runs
  // of this test), so a few equal neighbours are chance and many are the fault.
  int equalNeighbours = 0;
  for (int k = 0; k < kDraws; ++k) {
    const double e = DrawNoise(state, 0, 1);
    ASSERT_LE(std::abs(e), bound);
    equalNeighbours += e == previous ? 1 : 0;
    previous = e;
    sum += e;
    sumSquares += e * e;
  }
  EXPECT_LE(equalNeighbours, 3);
  const double mean = sum / kDraws;
  const double sd = std::sqrt(sumSquares / kDraws - mean * mean);
  EXPECT_NEAR(mean, 0.0, 5 * expectedSd / std::sqrt(kDraws));
  EXPECT_NEAR(sd, expectedSd, 5 * expectedSd / std::sqrt(2.0 * kDraws));
}

// 0.1f is not exact: fifty of them add up to 4.9999976 in single precision (5.00000007 in
// double), and S − 25 rounds once more to a single-precision -20.0000019.
TEST(DrawNoise, SumsTheDrawsInSinglePrecision) {
  EXPECT_DOUBLE_EQ(DrawNoise(ConstantDraws{0.1f}, 0, 1), -20.000001907348633 / std::sqrt(5.0));
}

TEST(DrawNoise, MeanShiftsAndSigmaScales) {
  DrawsSumming26_5 draws;
  EXPECT_NEAR(DrawNoise(draws, 0, 2), 1.341641, 1e-6);
  EXPECT_NEAR(DrawNoise(draws, 10, 1), 10.670820, 1e-6);
}

}  // namespace
}  // namespace meresszim
