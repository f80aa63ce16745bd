/*
 * Checks how PopupStyleFrom turns an HH_POPUP's font string, ColorRef colours and margin rectangle
 * into a PopupStyle, and that a TextPopup built from that style sizes itself around its margins.
 * Each part is a value-parameterised suite: a case struct holds the input and the expected result,
 * while a PrintTo overload and the naming lambda make failures show the case name.
 */
#include "helpviewer/text_popup.h"

#include <gtest/gtest.h>

#include <limits>

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// font is the raw pszFont string; family and points are what the resulting QFont must have after
// any fallback to the application font.
struct FontCase {
  const char* name;
  const char* font;
  QString family;
  double points;
  bool bold;
  bool italic;
  bool underline;
};

// Without this overload gtest would print the struct's raw bytes on failure.
void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class PopupFontTest : public testing::TestWithParam<FontCase> {};

TEST_P(PopupFontTest, ReadsTheFontString) {
  // The fallback font: an empty face gives DejaVu Sans, and a missing, unreadable, infinite, NaN
  // or negative size gives 9 points.
  QFont application(u"DejaVu Sans"_s);
  application.setPointSizeF(9);
  HH_POPUP popup;
  popup.pszFont = GetParam().font;
  const QFont font = PopupStyleFrom(popup, application).font;
  EXPECT_EQ(font.family(), GetParam().family);
  EXPECT_DOUBLE_EQ(font.pointSizeF(), GetParam().points);
  EXPECT_EQ(font.bold(), GetParam().bold);
  EXPECT_EQ(font.italic(), GetParam().italic);
  EXPECT_EQ(font.underline(), GetParam().underline);
}

// The cases read the string as face, size, charset, styles; styles may share one part or take
// their own, in any letter case. Sizes are held within 1 to 200 points, so 1e300 gives 200 and
// 0.01 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Fonts, PopupFontTest,
    testing::Values(
        FontCase{"Defaults", "Arial, 10, ascii, ", u"Arial"_s, 10, false, false, false},
        FontCase{"AllStyles", "Arial, 12, ascii, Bold Italic Underline", u"Arial"_s, 12, true, true, true},
        FontCase{"BoldUnderline", "Times New Roman, 8, ascii, Bold Underline", u"Times New Roman"_s, 8, true,
                 false, true},
        FontCase{"StylesInOwnPart", "Verdana, 11, ascii, BOLD, ITALIC", u"Verdana"_s, 11, true, true, false},
        FontCase{"FaceOnly", "Tahoma", u"Tahoma"_s, 9, false, false, false},
        FontCase{"BadSize", "Arial, nagy", u"Arial"_s, 9, false, false, false},
        FontCase{"EmptyFace", ", 14", u"DejaVu Sans"_s, 14, false, false, false},
        FontCase{"Null", nullptr, u"DejaVu Sans"_s, 9, false, false, false},
        FontCase{"InfiniteSize", "Arial, inf", u"Arial"_s, 9, false, false, false},
        FontCase{"NotANumberSize", "Arial, nan", u"Arial"_s, 9, false, false, false},
        FontCase{"HugeSize", "Arial, 1e300", u"Arial"_s, 200, false, false, false},
        FontCase{"TinySize", "Arial, 0.01", u"Arial"_s, 1, false, false, false},
        FontCase{"NegativeSize", "Arial, -12", u"Arial"_s, 9, false, false, false}),
    [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

// ColorRef values are laid out 0x00BBGGRR: the RedOnBlue case expects 0x000000FF to read as red
// and 0x00FF0000 as blue.
struct ColourCase {
  const char* name;
  ColorRef foreground;
  ColorRef background;
  QColor text;
  QColor back;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class PopupColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(PopupColourTest, ReadsColorRefs) {
  HH_POPUP popup;
  popup.clrForeground = GetParam().foreground;
  popup.clrBackground = GetParam().background;
  const PopupStyle style = PopupStyleFrom(popup, QFont());
  EXPECT_EQ(style.text, GetParam().text);
  EXPECT_EQ(style.background, GetParam().back);
}

const QColor kBlack(0, 0, 0);
// The default popup colours, black text on light yellow.
const QColor kLightYellow(0xFF, 0xFF, 0xE1);

// kDefaultColor on one side picks the default for that side only; equal foreground and background,
// which would hide the text, fall back to the defaults on both sides.
INSTANTIATE_TEST_SUITE_P(
    Colours, PopupColourTest,
    testing::Values(
        ColourCase{"RedOnBlue", 0x000000FF, 0x00FF0000, QColor(255, 0, 0), QColor(0, 0, 255)},
        ColourCase{"Mixed", 0x00336699, 0x00FFFFFF, QColor(0x99, 0x66, 0x33), QColor(255, 255, 255)},
        ColourCase{"DefaultsAsked", kDefaultColor, kDefaultColor, kBlack, kLightYellow},
        ColourCase{"DefaultBackground", 0x000000FF, kDefaultColor, QColor(255, 0, 0), kLightYellow},
        ColourCase{"SameColourWouldHideText", 0, 0, kBlack, kLightYellow},
        ColourCase{"SameWhite", 0x00FFFFFF, 0x00FFFFFF, kBlack, kLightYellow}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// Each -1 side becomes 8 while the other sides keep their values.
TEST(PopupStyleTest, MarginsOfMinusOneTakeTheDefault) {
  HH_POPUP popup;
  popup.rcMargins = {-1, 0, 12, -1};
  EXPECT_EQ(PopupStyleFrom(popup, QFont()).margins, QMargins(8, 0, 12, 8));
}

struct MarginCase {
  const char* name;
  HhRect margins;
  QMargins expected;
};

void PrintTo(const MarginCase& c, std::ostream* out) { *out << c.name; }

class PopupMarginTest : public testing::TestWithParam<MarginCase> {};

// The size hint must exceed the margins in both directions, so some room is left for the text
// itself.
TEST_P(PopupMarginTest, KeepsMarginsWithinBounds) {
  HH_POPUP popup;
  popup.rcMargins = GetParam().margins;
  const PopupStyle style = PopupStyleFrom(popup, QFont());
  EXPECT_EQ(style.margins, GetParam().expected);
  const TextPopup shown(u"Szöveg"_s, style, nullptr);
  const QSize hint = shown.sizeHint();
  EXPECT_GT(hint.width(), GetParam().expected.left() + GetParam().expected.right());
  EXPECT_GT(hint.height(), GetParam().expected.top() + GetParam().expected.bottom());
}

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// Margins are capped at 200, so 201 and INT_MAX both give 200, while INT_MIN falls back to the
// default 8, as -1 does.
INSTANTIATE_TEST_SUITE_P(
    Margins, PopupMarginTest,
    testing::Values(MarginCase{"Given", {0, 5, 12, 200}, QMargins(0, 5, 12, 200)},
                    MarginCase{"Defaults", {-1, -1, -1, -1}, QMargins(8, 8, 8, 8)},
                    MarginCase{"JustTooLarge", {201, 0, 0, 201}, QMargins(200, 0, 0, 200)},
                    MarginCase{"Extremes", {kMaxInt, kMinInt, kMaxInt, kMaxInt}, QMargins(200, 8, 200, 200)}),
    [](const testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace meresszim
