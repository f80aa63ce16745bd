/*
 * Runs the popup text parser over small file bodies, one parameterized case each, and compares the
 * whole map of topic numbers to texts it returns.
 */
#include "helpviewer/popup_texts.h"

#include <gtest/gtest.h>

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// The name labels the generated test and failure output, file is the popup source text, and
// expected maps each topic number to its text.
struct PopupFileCase {
  const char* name;
  QString file;
  std::map<std::uint32_t, QString> expected;
};

// googletest calls this to print a case, so a failure shows the case name rather than raw bytes.
void PrintTo(const PopupFileCase& c, std::ostream* out) { *out << c.name; }

class PopupTextsTest : public testing::TestWithParam<PopupFileCase> {};

TEST_P(PopupTextsTest, ReadsEveryNumberedText) {
  // Comparing whole maps means an extra, missing or differently trimmed topic fails the case.
  EXPECT_EQ(ParsePopupTexts(GetParam().file), GetParam().expected);
}

// Among the cases, "0x1A" yields topic 26; a symbolic topic, text before the first topic and an
// empty text yield nothing; a repeated number keeps its first text; and a mid-line ".topic" or a
// ".topics" line stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Files, PopupTextsTest,
    testing::Values(
        PopupFileCase{"Two", u".topic 1\nEgy.\n.topic 2\nKettő.\n"_s, {{1, u"Egy."_s}, {2, u"Kettő."_s}}},
        PopupFileCase{"BlankLinesTrimmedInsideKept",
                      u"\n.topic 5\n\nElső bekezdés.\n\nMásodik bekezdés.\n\n\n"_s,
                      {{5, u"Első bekezdés.\n\nMásodik bekezdés."_s}}},
        PopupFileCase{
            "WindowsLineEnds", u".topic 7\r\nSor egy\r\nSor kettő  \r\n"_s, {{7, u"Sor egy\nSor kettő"_s}}},
        PopupFileCase{"HexAndCaseAndIndent", u"  .TOPIC   0x1A\nHuszonhat.\n"_s, {{26, u"Huszonhat."_s}}},
        PopupFileCase{"SymbolicSkipped", u".topic IDH_X\nNév.\n.topic 3\nHárom.\n"_s, {{3, u"Három."_s}}},
        PopupFileCase{"TextBeforeFirstTopicIgnored", u"Bevezető.\n.topic 4\nNégy.\n"_s, {{4, u"Négy."_s}}},
        PopupFileCase{"EmptyTextDropped", u".topic 1\n\n.topic 2\nKettő.\n"_s, {{2, u"Kettő."_s}}},
        PopupFileCase{"FirstWins", u".topic 1\nElső.\n.topic 1\nMásik.\n"_s, {{1, u"Első."_s}}},
        PopupFileCase{"TopicWordOnlyAtLineStart",
                      u".topic 9\nA .topic szó a szövegben.\n.topics 3\n"_s,
                      {{9, u"A .topic szó a szövegben.\n.topics 3"_s}}},
        PopupFileCase{"Empty", QString(), {}}),
    [](const testing::TestParamInfo<PopupFileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace meresszim
