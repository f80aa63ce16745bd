/*
 * Checks decimal text handling under two default locales, Hungarian with a decimal comma and
 * English with a point. DetectDecimalSeparator finds the separator, ParseDecimal reads text with
 * it, DecimalKey reads numbers from the shipped configuration table and FormatNumber writes them
 * back. SetUp sets the locale before detecting, and TearDown restores the C locale so that later
 * tests are not affected.
 */
#include "model/decimal.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "app/configuration.h"

namespace meresszim {
namespace {

// Each test runs under a locale with a decimal comma and one with a decimal point.
class DecimalTest : public testing::TestWithParam<QLocale::Language> {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(GetParam()));
    // An identity lambda is passed for the translator argument, so the result depends only on the
    // default locale.
    separator_ = DetectDecimalSeparator([](const std::string& text) { return text; });
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  bool CommaLocale() const { return GetParam() == QLocale::Hungarian; }
  std::string separator_;
};

TEST_P(DecimalTest, DetectsTheLocalesSeparator) { EXPECT_EQ(separator_, CommaLocale() ? "," : "."); }

TEST_P(DecimalTest, ParsesTheTableOfTexts) {
  struct Case {
    const char* text;
    double withComma;
    double withPoint;
  };
  // Both separators are read in both locales. Grouped texts are read only under the comma locale,
  // where "1,234.5" gives 1234.5 and "1.234,5" gives 1.2345; under the point locale they give 0,
  // as do empty text, trailing or leading junk, inf and nan.
  const Case cases[] = {
      {"4,3", 4.3, 4.3},          {"4.3", 4.3, 4.3}, {"-50", -50, -50},   {"1,234.5", 1234.5, 0},
      {"1.234,5", 1.2345, 0},     {"", 0, 0},        {"abc", 0, 0},       {"12.50", 12.5, 12.5},
      {"4,3x", 0, 0},             {"x4,3", 0, 0},    {"inf", 0, 0},       {"nan", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, separator_), CommaLocale() ? c.withComma : c.withPoint)
        << '"' << c.text << '"';
  }
}

TEST_P(DecimalTest, EveryDecimalTextOfTheShippedTableGivesTheSameDouble) {
  const ConfigurationTable& table = ModelConfiguration();
  // Braces make a vector of the single key 200, not 200 zeros.
  std::vector<std::uint16_t> keys{200};
  for (std::uint16_t k = 1; k <= 15; ++k) keys.push_back(k);
  for (std::uint16_t k = 100; k <= 111; ++k) keys.push_back(k);
  for (std::uint16_t key : keys) {
    std::string text = table.Text(key);
    // Commas become points because std::stod reads the C locale's decimal point, which
    // QLocale::setDefault does not change.
    std::replace(text.begin(), text.end(), ',', '.');
    EXPECT_EQ(DecimalKey(table, key, separator_), std::stod(text)) << "key " << key;
  }
}

TEST_P(DecimalTest, FormatsWithTheUsersSeparatorAndNoNoise) {
  const std::string sep = separator_;
  EXPECT_EQ(FormatNumber(12.5), "12" + sep + "5");
  EXPECT_EQ(FormatNumber(240), "240");
  EXPECT_EQ(FormatNumber(-50), "-50");
  EXPECT_EQ(FormatNumber(1234567.25), "1234567" + sep + "25");  // no digit grouping
  EXPECT_EQ(FormatNumber(596.9119733333333), "596" + sep + "911973333333");  // 15 significant digits
  // A formatted value must parse back to the same double.
  EXPECT_EQ(ParseDecimal(FormatNumber(4.3), separator_), 4.3);
}

INSTANTIATE_TEST_SUITE_P(Locales, DecimalTest, testing::Values(QLocale::Hungarian, QLocale::English),
                         [](const auto& info) { return info.param == QLocale::Hungarian ? "Comma" : "Point"; });

// With an empty separator the text is parsed as written, so only the English locale's point is
// read.
TEST(ParseDecimal, LeavesTheTextUnchangedBeforeTheSeparatorIsKnown) {
  QLocale::setDefault(QLocale(QLocale::English));
  EXPECT_EQ(ParseDecimal("4.3", ""), 4.3);
  EXPECT_EQ(ParseDecimal("4,3", ""), 0);  // not rewritten, so not a number here
  QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace meresszim
