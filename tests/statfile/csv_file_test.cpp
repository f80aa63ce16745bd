// CSV reading and writing: round trips over a table of datasets, a table of files as other
// programs write them, and a table of damaged files. Parsing and formatting use no locale; the
// tests run under the C.UTF-8 locale that the test runner pins.
#include "statfile/csv_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "statfile/exchange_test_support.h"
#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

using testing::kNaN;
using testing::MakeDataset;
using testing::Numbers;
using testing::Texts;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr CsvDialect kPointDialect{',', '.', false, false};
constexpr CsvDialect kHungarianDialect{';', ',', false, false};
constexpr CsvDialect kHungarianBomCrlf{';', ',', true, true};

const std::vector<double> kExtremes = {DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                       -0.0,    0.1,      1.0 / 3, 123456789012345678.0,
                                       -2.5e-7, kInf,     -kInf,   kNaN};

struct RoundTripCase {
  const char* name;
  CsvDialect dialect;
  Dataset dataset;
  StaError expected;  // of writing; kOk: reading back must give the same dataset
};

std::vector<RoundTripCase> RoundTripCases() {
  const std::string longUtf8Name = std::string(100, 'x') + "Hőmérséklet_ÁRVÍZTŰRŐ_tükörfúrógép" + std::string(200, 'y');
  return {
      {"ExtremeNumbersPointDialect", kPointDialect, MakeDataset({Numbers("X1", kExtremes)}), StaError::kOk},
      {"ExtremeNumbersHungarianDialect", kHungarianDialect, MakeDataset({Numbers("X1", kExtremes)}), StaError::kOk},
      {"BomAndCrlf", kHungarianBomCrlf, MakeDataset({Numbers("A", {1.5, kNaN}), Numbers("B", {kNaN, -2})}),
       StaError::kOk},
      {"LongUtf8AndAwkwardNames", kPointDialect,
       MakeDataset({Numbers(longUtf8Name, {1}), Numbers("a,b;c", {2}), Numbers("say \"hi\"", {3}),
                    Numbers("two\nlines", {4}), Numbers("", {5})}),
       StaError::kOk},
      {"TextsThatNeedQuotes", kHungarianDialect,
       MakeDataset({Texts("label", {"a;b", "c,d", "\"quoted\"", "line\r\nbreak", "", " ", "12", "1,5", "NA", "  x  "}),
                    Numbers("v", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}),
       StaError::kOk},
      {"TabsWithDecimalComma", CsvDialect{'\t', ',', false, false},
       MakeDataset({Numbers("X1", kExtremes),
                    Texts("label", {"a\tb", "1,5", "", "x", "NA", "1.5", "-0", "ő", "\"", ";", ",", "z"})}),
       StaError::kOk},
      // Under ";" the header splits in two and the rows' quoting breaks: only tabs read it.
      {"TabsWhoseQuotedCellsHoldTheOtherSeparators", CsvDialect{'\t', '.', false, false},
       MakeDataset({Texts("x=", {",y=\""}), Texts(";a", {";b,c"})}), StaError::kOk},
      // Unquoted, the names would split under "," into as many fields as under tabs.
      {"TabsWhoseNamesSplitUnderCommasToo", CsvDialect{'\t', '.', false, false},
       MakeDataset({Numbers("w", {kNaN, kNaN}), Texts("", {")", ")"}), Texts(",", {",S", ",SS"})}), StaError::kOk},
      {"OneColumnOfMissing", kPointDialect, MakeDataset({Numbers("EREDMENY", {kNaN, 1, kNaN})}), StaError::kOk},
      {"HeaderOnly", kHungarianDialect, MakeDataset({Numbers("X1", {}), Numbers("X2", {})}), StaError::kOk},
      {"NoColumns", kPointDialect, MakeDataset({}), StaError::kUnsupportedContent},
      {"SeparatorIsDecimalPoint", CsvDialect{',', ',', false, false}, MakeDataset({Numbers("X", {1})}),
       StaError::kBadArgument},
  };
}

TEST(CsvFileTest, RoundTripsKeepEveryCell) {
  for (RoundTripCase& test : RoundTripCases()) {
    SCOPED_TRACE(test.name);
    test.dataset.csvDialect = test.dialect;
    std::string bytes;
    std::string detail;
    ASSERT_EQ(FormatCsv(test.dataset, bytes, &detail), test.expected) << detail;
    if (test.expected != StaError::kOk) continue;
    Dataset back;
    back.csvDialect = test.dialect;  // a file may not tell its dialect; it is kept then
    ASSERT_EQ(ParseCsv(bytes, back, &detail), StaError::kOk) << detail << "\n" << bytes;
    testing::ExpectSameCells(test.dataset, back);
    EXPECT_EQ(back.csvDialect.separator, test.dialect.separator);
    EXPECT_EQ(back.csvDialect.decimalPoint, test.dialect.decimalPoint);
    EXPECT_EQ(back.csvDialect.byteOrderMark, test.dialect.byteOrderMark);
    if (test.dataset.caseCount > 0) {
      EXPECT_EQ(back.csvDialect.crlf, test.dialect.crlf);
    }
  }
}

TEST(CsvFileTest, WritesNumbersInTheDialectsDecimalSeparator) {
  Dataset dataset = MakeDataset({Numbers("X1", {1.5, kNaN, -0.25}), Numbers("X2", {2, 3, 4})});
  dataset.csvDialect = kHungarianBomCrlf;
  std::string bytes;
  ASSERT_EQ(FormatCsv(dataset, bytes, nullptr), StaError::kOk);
  EXPECT_EQ(bytes, "\xEF\xBB\xBFX1;X2\r\n1,5;2\r\n;3\r\n-0,25;4\r\n");
}

struct ParseCase {
  const char* name;
  std::string bytes;
  char fallbackSeparator;
  CsvDialect dialect;
  Dataset expected;
};

std::vector<ParseCase> ParseCases() {
  return {
      {"PandasDefault", "x,y\n1.5,2\n-3,\n", ',', kPointDialect,
       MakeDataset({Numbers("x", {1.5, -3}), Numbers("y", {2, kNaN})})},
      {"HungarianSpreadsheet", "\xEF\xBB\xBFX1;X2\r\n1,5;2\r\n;-0,125\r\n", ',', kHungarianBomCrlf,
       MakeDataset({Numbers("X1", {1.5, kNaN}), Numbers("X2", {2, -0.125})})},
      {"NoNewlineAtTheEnd", "a;b\n1;2", ',', kHungarianDialect, MakeDataset({Numbers("a", {1}), Numbers("b", {2})})},
      {"QuotedSeparatorsQuotesAndNewlines", "name,v\n\"a,b\",1\n\"line1\nline2\",2\n\"say \"\"hi\"\"\",3\n", ';',
       kPointDialect, MakeDataset({Texts("name", {"a,b", "line1\nline2", "say \"hi\""}), Numbers("v", {1, 2, 3})})},
      {"OneColumnWithDecimalCommas", "x\n1,5\n2\n", ',', kHungarianDialect, MakeDataset({Numbers("x", {1.5, 2})})},
      {"OneColumnOfWholeNumbersKeepsTheCallersDialect", "x\n1\n2\n", ';', kHungarianDialect,
       MakeDataset({Numbers("x", {1, 2})})},
      {"MissingTokensOfRAndPandas", "a,b\n1,NA\nNaN,\n", ',', kPointDialect,
       MakeDataset({Numbers("a", {1, kNaN}), Numbers("b", {kNaN, kNaN})})},
      {"QuotedNumbersAreNumbersAsGnumericWritesThem", "\"X1\";\"X2\"\n\"200,25\";\"-1,5\"\n\"3\";\"\"\n", ',',
       kHungarianDialect, MakeDataset({Numbers("X1", {200.25, 3}), Numbers("X2", {-1.5, kNaN})})},
      {"QuotedTextAndQuotedNaStayText", "a,b,c\n\"1\",\"x\",\"NA\"\n3,\"4\",\"5\"\n", ',', kPointDialect,
       MakeDataset({Numbers("a", {1, 3}), Texts("b", {"x", "4"}), Texts("c", {"NA", "5"})})},
      {"TabsWithDecimalPoint", "X1\tX2\tFutas\n1.5\t2\ta\n-3\t\tb c\n", ';', CsvDialect{'\t', '.', false, false},
       MakeDataset({Numbers("X1", {1.5, -3}), Numbers("X2", {2, kNaN}), Texts("Futas", {"a", "b c"})})},
      {"TabsWithDecimalComma", "X1\tX2\r\n1,5\t2\r\n", ',', CsvDialect{'\t', ',', false, true},
       MakeDataset({Numbers("X1", {1.5}), Numbers("X2", {2})})},
      {"MixedColumnKeepsItsTextsExactly", "a,b\n 1.50 ,1\nx,2\n", ',', kPointDialect,
       MakeDataset({Texts("a", {" 1.50 ", "x"}), Numbers("b", {1, 2})})},
      {"SpacesAroundNumbersAndPlusSign", "a;b\n  1,5 ;+2\n", ',', kHungarianDialect,
       MakeDataset({Numbers("a", {1.5}), Numbers("b", {2})})},
      {"OutOfRangeAndSubnormal", "a,b,c\n1e999,1e-400,4.9e-324\n", ',', kPointDialect,
       MakeDataset({Numbers("a", {kInf}), Numbers("b", {0}), Numbers("c", {std::numeric_limits<double>::denorm_min()})})},
      {"OtherDialectsDecimalIsText", "a;b\n1.5;2\n", ',', kHungarianDialect,
       MakeDataset({Texts("a", {"1.5"}), Numbers("b", {2})})},
      {"BlankLinesBetweenRecordsHoldNoCase", "a,b\n1,2\n\n3,4\n\n", ',', kPointDialect,
       MakeDataset({Numbers("a", {1, 3}), Numbers("b", {2, 4})})},
      {"HeaderOnly", "a;b\n", ',', kHungarianDialect, MakeDataset({Numbers("a", {}), Numbers("b", {})})},
      {"LoneCarriageReturns", "a,b\r1,2\r", ',', kPointDialect, MakeDataset({Numbers("a", {1}), Numbers("b", {2})})},
  };
}

TEST(CsvFileTest, ReadsFilesAsOtherProgramsWriteThem) {
  for (const ParseCase& test : ParseCases()) {
    SCOPED_TRACE(test.name);
    Dataset dataset;
    dataset.csvDialect.separator = test.fallbackSeparator;
    std::string detail;
    ASSERT_EQ(ParseCsv(test.bytes, dataset, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(test.expected, dataset);
    EXPECT_EQ(dataset.csvDialect.separator, test.dialect.separator);
    EXPECT_EQ(dataset.csvDialect.decimalPoint, test.dialect.decimalPoint);
    EXPECT_EQ(dataset.csvDialect.byteOrderMark, test.dialect.byteOrderMark);
    EXPECT_EQ(dataset.csvDialect.crlf, test.dialect.crlf);
  }
}

struct DamagedCase {
  const char* name;
  std::string bytes;
  StaError expected;
  const char* detailNames;  // part of the detail
};

TEST(CsvFileTest, DamagedFilesAreRefusedWithTheCause) {
  const DamagedCase cases[] = {
      {"Empty", "", StaError::kNotDataFile, "empty"},
      {"ByteOrderMarkOnly", "\xEF\xBB\xBF", StaError::kNotDataFile, "empty"},
      {"BinaryFile", std::string("PK\x03\x04\0\0,;", 8), StaError::kNotDataFile, "NUL"},
      {"RowTooShort", "a,b\n1,2\n3\n", StaError::kCorrupt, "line 3 has 1 fields"},
      {"RowTooLongAfterQuotedNewline", "a,b\n\"x\ny\",1\n1,2,3\n", StaError::kCorrupt, "line 4 has 3 fields"},
      {"QuoteNeverClosed", "a,b\n1,2\n\"abc,1\n", StaError::kCorrupt, "line 3"},
      {"TextAfterClosingQuote", "a,b\n\"ab\"c,1\n", StaError::kCorrupt, "line 2"},
      // Limits that refuse a hostile file early, in little memory and time.
      {"FieldOverAMebibyte", "a,b\n1," + std::string((1 << 20) + 1, 'x') + "\n", StaError::kUnsupportedContent,
       "line 2: a field longer than"},
      {"QuotedFieldOverAMebibyte", "a,b\n1,\"" + std::string(3 << 20, 'x') + "\"\n", StaError::kUnsupportedContent,
       "line 2: a field longer than"},
      {"UnclosedQuoteOverAMebibyte", "a,b\n1,\"" + std::string(3 << 20, 'x'), StaError::kUnsupportedContent,
       "a field longer than"},
      {"HeaderOfFortyThousandColumns", [] {
         std::string header;
         for (int c = 0; c < 40000; ++c) header += "x,";
         return header + "x\n1\n";
       }(), StaError::kUnsupportedContent, "more than 32767 columns"},
      {"LineOfAMillionFields", "a,b\n" + std::string(1000000, ',') + "\n", StaError::kCorrupt,
       "line 2 has more than 32767 fields"},
  };
  for (const DamagedCase& test : cases) {
    SCOPED_TRACE(test.name);
    Dataset dataset;
    std::string detail;
    EXPECT_EQ(ParseCsv(test.bytes, dataset, &detail), test.expected);
    EXPECT_NE(detail.find(test.detailNames), std::string::npos) << detail;
  }
}

TEST(CsvFileTest, FilesAreWrittenAndReadWhole) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  Dataset dataset = MakeDataset({Numbers("X1", {0.1, 0.2}), Texts("Futás", {"első", "második"})});
  dataset.csvDialect = kHungarianDialect;
  std::string detail;
  ASSERT_EQ(WriteCsvFile(path, dataset, &detail), StaError::kOk) << detail;
  Dataset back;
  ASSERT_EQ(ReadCsvFile(path, back, &detail), StaError::kOk) << detail;
  testing::ExpectSameCells(dataset, back);
  EXPECT_EQ(ReadCsvFile(dir.File("nincs.csv"), back, &detail), StaError::kNotFound);
}

}  // namespace
}  // namespace meresszim::statfile
