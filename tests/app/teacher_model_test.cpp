// A build with a teacher's own table (data/teacher-model-table.txt, compiled by the
// model-table compiler like the shipped one): the program loads that model, and the simulated
// mean at a point is the noiseless response worked out by hand. The expected values are
// numbers here on purpose: the table's texts must not appear in this executable either.
#include <gtest/gtest.h>

#include <array>

#include "app/configuration.h"
#include "model/simulation.h"
#include "support/shipped_model.h"

namespace meresszim {
namespace {

// The table's values, as numbers: the assertions' own texts end up in this executable.
constexpr double kMin[] = {20, 0.5, 100, 0}, kMax[] = {80, 2.5, 300, 10}, kDefault[] = {50, 1.5, 150, 5};
constexpr double kCodedLow[] = {-1, -1, -2, 0}, kCodedHigh[] = {1, 1, 2, 1};
constexpr std::array<double, 12> kCoefficients = {3.25,  -0.75, 1.125,  0.375, -2.625, 1.875,
                                                  0.625, 7.375, -1.125, 4.875, -0.125, 91.5};
constexpr double kNoiseSigma = 0.5;

TEST(TeacherModel, LoadsFromItsTextFile) {
  const ProcessModel state = ShippedModel();  // the model built into this test: the teacher's
  ASSERT_EQ(state.FactorCount, 4);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(state.FactorMin[i], kMin[i - 1]) << i;
    EXPECT_EQ(state.FactorMax[i], kMax[i - 1]) << i;
    EXPECT_EQ(state.FactorValue[i], kDefault[i - 1]) << i;
    EXPECT_EQ(state.CodedLow[i], kCodedLow[i - 1]) << i;
    EXPECT_EQ(state.CodedHigh[i], kCodedHigh[i - 1]) << i;
  }
  EXPECT_EQ(state.Coefficients, kCoefficients);  // C3 is written with a point, the others with a comma
  EXPECT_EQ(state.NoiseSigma, kNoiseSigma);
  EXPECT_EQ(state.TermFactorA, 3);
  EXPECT_EQ(state.TermFactorB, 1);
  EXPECT_EQ(state.ResponseSign, -1);
  EXPECT_EQ(state.TransformKind, 0);
  EXPECT_FALSE(state.SeriesModeEnabled);
}

// At x = (65, 1, 250, 3): xA = coded factor 3 = −2 + 4·150/200 = 1, xB = coded factor 1 =
// −1 + 2·45/60 = 0.5, and
//   P = 3.25·1.75² + 1.125·0.125² − 2.625·(−0.875)·(−0.125) + 7.375·2.125 + 4.875·0.625
//     = 9.953125 + 0.017578125 − 0.287109375 + 15.671875 + 3.046875 = 28.40234375,
//   y0 = −P + 91.5 = 63.09765625.
constexpr double kHandWorkedY0 = 63.09765625;

void SetPoint(ProcessModel& state, double x2, double x4) {
  state.FactorValue[1] = 65;
  state.FactorValue[2] = x2;
  state.FactorValue[3] = 250;
  state.FactorValue[4] = x4;
}

TEST(TeacherModel, NoiselessResponseMatchesTheHandWorkedValue) {
  ProcessModel state = ShippedModel();
  for (const auto& [x2, x4] : {std::pair{1.0, 3.0}, std::pair{0.5, 0.0}, std::pair{2.5, 10.0}}) {
    SetPoint(state, x2, x4);  // factors 2 and 4 enter no term
    EXPECT_EQ(NoiselessResponse(state), kHandWorkedY0);
  }
  EXPECT_EQ(state.CodedValue[1], 0.5);
  EXPECT_EQ(state.CodedValue[3], 1);
}

TEST(TeacherModel, SimulatedMeanMatchesTheHandWorkedValue) {
  ProcessModel state = ShippedModel();
  SetPoint(state, 1, 3);
  constexpr int kMeasurements = 20000;
  double sum = 0;
  for (int i = 0; i < kMeasurements; ++i) sum += SimulateResponse(state);
  // The error's standard deviation is 0.5·√(50/12)/√5 ≈ 0.456, so the mean's is ≈ 0.0032.
  EXPECT_NEAR(sum / kMeasurements, kHandWorkedY0, 0.025);
}

}  // namespace
}  // namespace meresszim
