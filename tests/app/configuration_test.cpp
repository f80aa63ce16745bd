/*
 * Tests loading the model configuration table into a ProcessModel, and the parsers for
 * whole-number and boolean keys. Variant tables come from the shipped one through With(key, text),
 * which replaces one key's text. Each test checks the loaded fields or that RunTimeError is
 * thrown.
 */
#include "app/configuration.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace meresszim {
namespace {

TEST(Configuration, ShippedTableLoadsTheModelOfTheReferenceValues) {
  // The same table must load identically under both locales, each given its own decimal separator.
  for (const auto language : {QLocale::Hungarian, QLocale::English}) {
    QLocale::setDefault(QLocale(language));
    ProcessModel state;
    LoadModelConfiguration(state, ModelConfiguration(), language == QLocale::Hungarian ? "," : ".");
    ASSERT_EQ(state.FactorCount, 3);
    // The expected arrays are 0-based while the model's factor arrays start at index 1, hence i -
    // 1.
    const double min[] = {0, 210, 0}, max[] = {240, 490, 100}, value[] = {13, 250, 42};
    const double low[] = {-4, -2, -2}, high[] = {4, 2, 2};
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(state.FactorMin[i], min[i - 1]);
      EXPECT_EQ(state.FactorMax[i], max[i - 1]);
      EXPECT_EQ(state.FactorValue[i], value[i - 1]);
      EXPECT_EQ(state.CodedLow[i], low[i - 1]);
      EXPECT_EQ(state.CodedHigh[i], high[i - 1]);
      EXPECT_EQ(state.CodedValue[i], 0);
    }
    EXPECT_EQ(state.Coefficients, (std::array<double, 12>{12, 4.3, 2.3, -5, 6, 4.3, -5, 4, 4.3, 21, -5, -50}));
    EXPECT_EQ(state.NoiseSigma, 2);
    EXPECT_EQ(state.TermFactorA, 1);
    EXPECT_EQ(state.TermFactorB, 2);
    EXPECT_EQ(state.ResponseSign, 1);
    EXPECT_EQ(state.TransformKind, 0);
    EXPECT_FALSE(state.SeriesModeEnabled);
  }
  // Restores the C locale so later tests do not inherit Hungarian or English number formats.
  QLocale::setDefault(QLocale::c());
}

TEST(Configuration, WholeNumbersAreSixteenBitAndStrict) {
  struct Case {
    const char* text;
    bool valid;
    std::int16_t value;
  };
  // The bounds sit exactly at the 16-bit limits: 32767 and -32768 pass, one beyond either fails.
  // Surrounding blanks are trimmed, while empty text and a comma decimal are rejected.
  const Case cases[] = {{"1", true, 1},       {"-7", true, -7},    {" 3 ", true, 3}, {"32767", true, 32767},
                        {"-32768", true, -32768}, {"32768", false, 0}, {"-32769", false, 0},
                        {"abc", false, 0},    {"", false, 0},      {"1,5", false, 0}};
  for (const Case& c : cases) {
    const ConfigurationTable table = ModelConfiguration().With(203, c.text);
    if (c.valid)
      EXPECT_EQ(WholeNumberKey(table, 203), c.value) << c.text;
    else
      EXPECT_THROW(WholeNumberKey(table, 203), RunTimeError) << c.text;
  }
}

// Words are read as well as numbers: "True" and "false" work, "igen" throws.
TEST(Configuration, BooleansAreZeroOrAnyOtherNumber) {
  const auto boolean = [](const char* text) { return BooleanKey(ModelConfiguration().With(999, text), 999); };
  EXPECT_FALSE(boolean("0"));
  EXPECT_TRUE(boolean("1"));
  EXPECT_TRUE(boolean("-3"));
  EXPECT_TRUE(boolean("True"));
  EXPECT_FALSE(boolean("false"));
  EXPECT_THROW(boolean("igen"), RunTimeError);
}

TEST(Configuration, BrokenTablesFailDuringLoading) {
  const auto load = [](const ConfigurationTable& table) {
    ProcessModel state;
    LoadModelConfiguration(state, table, ".");
    return state;
  };
  EXPECT_THROW(load(ModelConfiguration().With(0, "4")), RunTimeError);  // keys 16–20 are missing
  // Counts of 0 and 20 are both rejected while loading.
  EXPECT_THROW(load(ModelConfiguration().With(0, "0")), RunTimeError);
  EXPECT_THROW(load(ModelConfiguration().With(0, "20")), RunTimeError);
  EXPECT_THROW(load(ModelConfiguration().With(201, "x")), RunTimeError);
  // A decimal text that is not a number silently becomes 0.
  EXPECT_EQ(load(ModelConfiguration().With(200, "sok")).NoiseSigma, 0);
  // A count of 2 loads from the shipped table, which also holds the keys of a third factor.
  EXPECT_EQ(load(ModelConfiguration().With(0, "2")).FactorCount, 2);
}

}  // namespace
}  // namespace meresszim
