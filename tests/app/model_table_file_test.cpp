// The model-table reader: the text form a teacher writes, and the build-time check that names
// the line of every mistake.
#include "model_table_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace meresszim {
namespace {

// A usable two-factor table, one entry a line: key k of the base stands on line Line(k).
const std::vector<std::string> kBase = {
    "0 2",                                                      // line 1
    "1 0",   "2 10",    "3 5",   "4 -1",  "5 1",                // lines 2–6
    "6 -3",  "7 3",     "8 0",   "9 -1",  "10 1",               // lines 7–11
    "100 1", "101 2,5", "102 1", "103 1", "104 1", "105 1",     // lines 12–17
    "106 1", "107 1",   "108 1", "109 1", "110 1", "111 -0.5",  // lines 18–23
    "200 1", "201 1",   "202 2", "203 1", "204 0", "999 0"};    // lines 24–29

// A newline follows every line, so the line the reader reports is the vector position plus one.
std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Every read names its source "tanar.txt", the prefix each expected error message starts with.
ModelTableFile Read(const std::string& text) {
  std::istringstream in(text);
  return ReadModelTable(in, "tanar.txt");
}

TEST(ModelTableFile, ReadsKeysTextsCommentsAndBlankLines) {
  std::vector<std::string> lines = kBase;
  lines[0] = "0\t 2   # two factors";
  lines.insert(lines.begin(), {"# a teacher's model", "", "   "});
  const ModelTableFile file = Read(Text(lines));
  EXPECT_EQ(file.table.Text(0), "2");
  EXPECT_EQ(file.table.Text(101), "2,5");  // the text exactly as written
  EXPECT_EQ(file.table.Text(111), "-0.5");
  EXPECT_EQ(file.lines.at(0), 4);
  EXPECT_EQ(file.lines.at(999), 32);
  // Comment and blank lines make no entries, so the count equals the base's 29.
  EXPECT_EQ(file.table.Entries().size(), kBase.size());
}

// Keys 300, 311 and 998 are accepted beyond the base. Variants are on with "998 1" and off for the
// base alone, which has no key 998.
TEST(ModelTableFile, VariantKeysAreRead) {
  std::vector<std::string> lines = kBase;
  lines.insert(lines.end(), {"300 0,5", "311 3", "998 1"});
  const ModelTableFile file = Read(Text(lines));
  EXPECT_EQ(file.table.Text(300), "0,5");
  EXPECT_TRUE(VariantsEnabled(file.table));
  EXPECT_FALSE(VariantsEnabled(Read(Text(kBase)).table));
}

// The shipped table's path is given by the build; its coefficient text keeps the comma, "4,3".
TEST(ModelTableFile, TheShippedTableIsUsable) {
  std::ifstream in(MERESSZIM_SHIPPED_TABLE);
  ASSERT_TRUE(in);
  const ModelTableFile file = ReadModelTable(in, "model-table.txt");
  EXPECT_EQ(file.table.Text(101), "4,3");
  EXPECT_EQ(file.table.Text(999), "0");
}

// Each broken table changes the base at one line (or adds one) and must fail with the line
// to fix and the rule it breaks.
TEST(ModelTableFile, BrokenTablesNameTheLine) {
  struct Case {
    const char* name;
    int line;              // the base line replaced (1-based); past the end appends
    const char* text;      // its new content; "#" removes the entry and keeps the numbering
    const char* expected;  // the message must contain this
  };
  const Case cases[] = {
      {"missing factor count", 1, "#", "tanar.txt:1: hiba: hiányzik a táblázat 0. kulcsa"},
      {"missing factor maximum", 8, "#", "tanar.txt:7: hiba: hiányzik a táblázat 7. kulcsa"},
      {"missing coefficient", 17, "#", "tanar.txt:16: hiba: hiányzik a táblázat 105. kulcsa"},
      {"missing series switch", 29, "#", "tanar.txt:28: hiba: hiányzik a táblázat 999. kulcsa"},
      {"factor group of a third factor missing", 1, "0 3",
       "tanar.txt:11: hiba: hiányzik a táblázat 11. kulcsa"},
      {"no factors", 1, "0 0", "tanar.txt:1: hiba: a faktorok száma (0) 1 és 19 között lehet"},
      {"twenty factors", 1, "0 20", "tanar.txt:1: hiba: a faktorok száma (20) 1 és 19 között lehet"},
      {"factor count not a whole number", 1, "0 2,0", "tanar.txt:1: hiba: Típuseltérés"},
      {"minimum equals maximum", 3, "2 0", "tanar.txt:3: hiba: az 1. faktor minimuma és maximuma egyenlő"},
      {"minimum equals maximum, other separator", 8, "7 -3,0",
       "tanar.txt:8: hiba: a 2. faktor minimuma és maximuma"},
      {"default above the range", 4, "3 10,5",
       "tanar.txt:4: hiba: az 1. faktor alapértéke (10.5) kívül esik"},
      {"default below the range", 9, "8 -4", "tanar.txt:9: hiba: a 2. faktor alapértéke (-4) kívül esik"},
      {"range upside down", 2, "1 20", "tanar.txt:4: hiba: az 1. faktor alapértéke (5) kívül esik"},
      {"TermFactorA zero", 25, "201 0", "tanar.txt:25: hiba: TermFactorA (0) 1 és n = 2 között lehet"},
      {"TermFactorA above n", 25, "201 3", "tanar.txt:25: hiba: TermFactorA (3) 1 és n = 2 között lehet"},
      {"TermFactorB above n", 26, "202 3", "tanar.txt:26: hiba: TermFactorB (3) 1 és n = 2 között lehet"},
      {"TermFactorB not a number", 26, "202 b", "tanar.txt:26: hiba: Típuseltérés"},
      {"TransformKind four", 28, "204 4", "tanar.txt:28: hiba: TransformKind (4) 0 és 3 között lehet"},
      {"TransformKind negative", 28, "204 -1", "tanar.txt:28: hiba: TransformKind (-1) 0 és 3 között lehet"},
      {"ResponseSign overflows", 27, "203 40000", "tanar.txt:27: hiba: Túlcsordulás"},
      {"series switch not a boolean", 29, "999 igen", "tanar.txt:29: hiba: Típuseltérés"},
      {"key given twice", 30, "101 3",
       "tanar.txt:30: hiba: a táblázat 101. kulcsa már szerepelt a 13. sorban"},
      {"line without a key", 30, "C1 3", "tanar.txt:30: hiba: a sornak kulccsal"},
      {"key and text run together", 30, "300x", "tanar.txt:30: hiba: a kulcs után szóköznek kell állnia"},
      {"key too large", 30, "65536 1", "tanar.txt:30: hiba: a kulcs (65536) 0 és 65535 között lehet"},
      {"key without text", 30, "300   # nothing",
       "tanar.txt:30: hiba: a táblázat 300. kulcsa után hiányzik a szöveg"},
      {"negative half-width", 30, "301 -0,5",
       "tanar.txt:30: hiba: a C1 együttható szórásának fele (-0,5) nem negatív szám kell legyen"},
      {"half-width not a number", 30, "311 sok",
       "tanar.txt:30: hiba: a C11 együttható szórásának fele (sok) nem negatív szám kell legyen"},
      {"variants switch not a boolean", 30, "998 igen", "tanar.txt:30: hiba: Típuseltérés"},
      {"the build's secret given", 30, "997 0123", "tanar.txt:30: hiba: a táblázat 997. kulcsa a fordítás saját kulcsa"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = kBase;
    if (c.line > static_cast<int>(lines.size()))
      lines.push_back(c.text);
    else
      lines[static_cast<std::size_t>(c.line - 1)] = c.text;
    // A table that reads without error fails the case. The message need only contain the expected
    // text, not equal it.
    try {
      Read(Text(lines));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ModelTableError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST(ModelTableFile, ReportsEveryProblemInLineOrder) {
  std::vector<std::string> lines = kBase;
  lines[27] = "204 9";
  lines[2] = "2 0";
  try {
    Read(Text(lines));
    FAIL() << "accepted";
  } catch (const ModelTableError& error) {
    EXPECT_STREQ(error.what(),
                 "tanar.txt:3: hiba: az 1. faktor minimuma és maximuma egyenlő (0), így nincs tartománya\n"
                 "tanar.txt:28: hiba: TransformKind (9) 0 és 3 között lehet\n");
  }
}

}  // namespace
}  // namespace meresszim
