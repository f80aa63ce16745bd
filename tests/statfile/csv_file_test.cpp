// CSV reading and writing: round trips over a table of datasets, a table of files as other
// programs write them, and a table of damaged files. Parsing and formatting use no locale; the
// tests run under the C.UTF-8 locale that the test runner pins.
#include "statfile/csv_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "statfile/exchange_test_support.h"
#include "support/excel_csv.h"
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
      // A row of empty cells is one a spreadsheet cleared, and is skipped: a case of missing values
      // alone must not be written as one.
      {"CasesOfMissingValuesOnly", kHungarianBomCrlf,
       MakeDataset({Numbers("X1", {kNaN, 1, kNaN}), Numbers("X2", {kNaN, kNaN, kNaN}), Numbers("X3", {kNaN, 2, kNaN})}),
       StaError::kOk},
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
      // Cells of 17 digits and more, as a program writes the shortest form of a double, are read
      // eight bytes at a time: a separator of the other dialect's anywhere in them makes a text.
      {"LongCellsWithTheOtherDialectsDecimalAreText",
       "a;b;c;d\n1234.56789012345;123456789,0123.45;123456789012345.6;1,2345678901234567\n", ',',
       kHungarianDialect,
       MakeDataset({Texts("a", {"1234.56789012345"}), Texts("b", {"123456789,0123.45"}),
                    Texts("c", {"123456789012345.6"}), Numbers("d", {1.2345678901234567})})},
      {"LongCellsWithACommaInThePointDialectAreText", "a,b\n\"1,234567890123456\",-0.12345678901234567\n",
       ',', kPointDialect,
       MakeDataset({Texts("a", {"1,234567890123456"}), Numbers("b", {-0.12345678901234567})})},
      // A number is read where it stands only when its field ends right after it.
      {"CellsThatStartAsNumbersAreText", "a,b,c,d\r\n1e,2.5x,-,1e+\r\n1,2,3,4\r\n", ',',
       CsvDialect{',', '.', false, true},
       MakeDataset({Texts("a", {"1e", "1"}), Texts("b", {"2.5x", "2"}), Texts("c", {"-", "3"}),
                    Texts("d", {"1e+", "4"})})},
      // Rows of ASCII after the last byte beyond it, copied rather than converted.
      {"Windows1250NamesOverRowsOfAscii", "H\xF5m\xE9rs\xE9klet;Id\xF5\r\n12,5;250\r\n40;260,125\r\n", ',',
       CsvDialect{';', ',', false, true, CsvEncoding::CodePage, 1250},
       MakeDataset({Numbers("Hőmérséklet", {12.5, 40}), Numbers("Idő", {250, 260.125})})},
      {"BlankLinesBetweenRecordsHoldNoCase", "a,b\n1,2\n\n3,4\n\n", ',', kPointDialect,
       MakeDataset({Numbers("a", {1, 3}), Numbers("b", {2, 4})})},
      {"HeaderOnly", "a;b\n", ',', kHungarianDialect, MakeDataset({Numbers("a", {}), Numbers("b", {})})},
      {"LoneCarriageReturns", "a,b\r1,2\r", ',', kPointDialect, MakeDataset({Numbers("a", {1}), Numbers("b", {2})})},
      // Rows a spreadsheet leaves when its user clears them: as many separators as the header has,
      // fewer or more, or none.
      {"RowsOfEmptyCellsHoldNoCase", "a;b;c\r\n1;2;3\r\n;;\r\n;\r\n;;;;\r\n\r\n4;5;6\r\n;;\r\n", ',',
       CsvDialect{';', ',', false, true},
       MakeDataset({Numbers("a", {1, 4}), Numbers("b", {2, 5}), Numbers("c", {3, 6})})},
      {"EmptyLinesInOneColumn", "x\n1\n\n2\n\"\"\n", ',', kPointDialect, MakeDataset({Numbers("x", {1, 2, kNaN})})},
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

// Numbers at the edges of exact reading: powers of ten that a double holds and the first it
// does not, mantissas around 2^53, the smallest normal, long digit runs, signed zeros and
// the decimal comma. Each must read to the same bits as the nearest double.
TEST(CsvFileTest, NumbersReadToTheNearestDouble) {
  struct NumberCase {
    const char* text;
    double expected;
  };
  const NumberCase cases[] = {
      {"0.1", 0.1},
      {"1e22", 1e22},
      {"1e23", 1e23},
      {"1E-22", 1e-22},
      {"9007199254740992", 9007199254740992.0},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", DBL_MAX},
      {"123456789012345678901", 123456789012345678901.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"-123.456e-20", -123.456e-20},
      {"+1.5e+3", 1500.0},
      {"000001.2500000", 1.25},
      {".5", 0.5},
      {"5.", 5.0},
      {"-0", -0.0},
      {"-0.0e5", -0.0},
      {"0", 0.0},
  };
  for (const NumberCase& test : cases) {
    for (const bool comma : {false, true}) {
      std::string text = test.text;
      if (comma) std::replace(text.begin(), text.end(), '.', ',');
      SCOPED_TRACE(text);
      Dataset dataset;
      std::string detail;
      ASSERT_EQ(ParseCsv((comma ? "x;y\n" : "x,y\n") + text + (comma ? ";1,5\n" : ",1.5\n"), dataset, &detail),
                StaError::kOk)
          << detail;
      ASSERT_EQ(dataset.columns.size(), 2u);
      ASSERT_EQ(dataset.columns[0].kind, ColumnKind::Number);
      ASSERT_EQ(dataset.columns[0].numbers.size(), 1u);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(dataset.columns[0].numbers[0]), std::bit_cast<std::uint64_t>(test.expected))
          << dataset.columns[0].numbers[0];
    }
  }
  Dataset dataset;
  ASSERT_EQ(ParseCsv("x;y\n12,50;1\n", dataset, nullptr), StaError::kOk);
  ASSERT_EQ(dataset.columns[0].numbers.size(), 1u);
  EXPECT_EQ(dataset.columns[0].numbers[0], 12.5);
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

// A large file is given back to the system as it is read; a text met only far into it must still
// keep the cells before it as they stand, and every number must stay.
TEST(CsvFileTest, ALargeFileWhoseTextComesLateKeepsEveryCell) {
  const TempDir dir;
  constexpr int kRows = 1'500'000;  // some 20 MB
  std::string bytes = "n;cimke;v\n";
  for (int i = 0; i < kRows; ++i) bytes += std::to_string(i) + ";" + std::to_string(i % 100) + ";" + std::to_string(i % 7) + ",5\n";
  for (const bool withText : {true, false}) {
    SCOPED_TRACE(withText);
    const std::string path = dir.MakeFile("nagy.csv", bytes + (withText ? "-1;késő;0,25\n" : "-1;3;0,25\n"));
    Dataset dataset;
    std::string detail;
    ASSERT_EQ(ReadCsvFile(path, dataset, &detail), StaError::kOk) << detail;
    ASSERT_EQ(dataset.columns.size(), 3u);
    ASSERT_EQ(dataset.caseCount, kRows + 1);
    EXPECT_EQ(dataset.columns[1].kind, withText ? ColumnKind::Text : ColumnKind::Number);
    for (const int row : {0, 99, 123456, kRows - 1}) {
      EXPECT_EQ(dataset.columns[0].numbers[std::size_t(row)], row);
      EXPECT_EQ(dataset.columns[2].numbers[std::size_t(row)], row % 7 + 0.5);
      if (withText) {
        EXPECT_EQ(dataset.columns[1].texts[std::size_t(row)], std::to_string(row % 100));
      } else {
        EXPECT_EQ(dataset.columns[1].numbers[std::size_t(row)], row % 100);
      }
    }
    EXPECT_EQ(dataset.columns[2].numbers.back(), 0.25);
    if (withText) {
      EXPECT_EQ(dataset.columns[1].texts.back(), "késő");
    }
  }
}

// Excel's text files, byte for byte as a Hungarian Excel saves them (support/excel_csv.h).

constexpr CsvDialect kWindows1250{';', ',', false, true, CsvEncoding::CodePage, 1250};
constexpr CsvDialect kUtf8Excel{';', ',', true, true};
constexpr CsvDialect kUnicodeText{'\t', ',', true, true, CsvEncoding::Utf16Le};

Dataset ExcelDesign() {
  return MakeDataset({Numbers("Hőmérséklet", {12.5, 40, 120}), Numbers("Idő", {250, 260, 300}),
                      Numbers("Nyomás", {42, 41.5, 40}), Texts("Megjegyzés", {"árvíztűrő", "tükör", "x\u0081y"})});
}

struct ExcelCase {
  const char* name;
  std::string bytes;
  CsvDialect dialect;
};

std::vector<ExcelCase> ExcelCases() {
  const std::vector<ExcelCsv> files = ExcelCsvFiles();
  return {
      {files[0].name, files[0].bytes, kWindows1250},
      {files[1].name, files[1].bytes, kUtf8Excel},
      {files[2].name, files[2].bytes, kUnicodeText},
      {"Utf16BigEndianWithoutALastLineEnd",
       Utf16Bytes(u"\uFEFFHőmérséklet\tIdő\tNyomás\tMegjegyzés\r\n12,50\t250,0\t42,00\tárvíztűrő\r\n"
                  u"40\t260\t41,5\ttükör\r\n1,20E+02\t300\t40\tx\u0081y",
                  true),
       CsvDialect{'\t', ',', true, true, CsvEncoding::Utf16Be}},
      {"Utf8WithoutByteOrderMark",
       "Hőmérséklet,Idő,Nyomás,Megjegyzés\n12.50,250.0,42.00,árvíztűrő\n40,260,41.5,tükör\n1.20E+02,300,40,x\u0081y\n",
       CsvDialect{',', '.', false, false}},
  };
}

// Read into UTF-8 names and texts, and written back over the file byte for byte: the text of
// every cell, the encoding, the byte-order mark, the line ends and the cleared rows as they were.
TEST(CsvFileTest, ExcelFilesAreReadInTheirEncodingAndWrittenBackByteForByte) {
  for (const ExcelCase& test : ExcelCases()) {
    SCOPED_TRACE(test.name);
    Dataset dataset;
    std::string detail;
    ASSERT_EQ(ParseCsv(test.bytes, dataset, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(ExcelDesign(), dataset);
    EXPECT_EQ(dataset.csvDialect.separator, test.dialect.separator);
    EXPECT_EQ(dataset.csvDialect.decimalPoint, test.dialect.decimalPoint);
    EXPECT_EQ(dataset.csvDialect.byteOrderMark, test.dialect.byteOrderMark);
    EXPECT_EQ(dataset.csvDialect.crlf, test.dialect.crlf);
    EXPECT_EQ(dataset.csvDialect.encoding, test.dialect.encoding);
    EXPECT_EQ(dataset.csvDialect.codePage, test.dialect.codePage);

    std::string written;
    ASSERT_EQ(FormatCsv(dataset, written, &detail, test.bytes), StaError::kOk) << detail;
    EXPECT_EQ(written, test.bytes);

    // Formatted anew, the file is in the same encoding and reads back the same.
    ASSERT_EQ(FormatCsv(dataset, written, &detail), StaError::kOk) << detail;
    Dataset back;
    ASSERT_EQ(ParseCsv(written, back, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(dataset, back);
    EXPECT_EQ(back.csvDialect.encoding, test.dialect.encoding);
    EXPECT_EQ(back.csvDialect.byteOrderMark, test.dialect.byteOrderMark);
  }
}

// A run adds a column and changes what it measures; every other cell keeps its text, a cleared
// row stays where it stood, and cases added go after the last case, before the cleared rows
// that follow it.
TEST(CsvFileTest, ARewriteFormatsOnlyWhatChanged) {
  const std::string original =
      "X1;X2;X3\r\n12,50;250,0;42,00\r\n;;\r\n1,20E+02; 7 ;\"3,0\"\r\n-0;1;2\r\n;;\r\n;\r\n";
  Dataset dataset;
  std::string detail;
  ASSERT_EQ(ParseCsv(original, dataset, &detail), StaError::kOk) << detail;
  ASSERT_EQ(dataset.caseCount, 3);
  struct Edit {
    const char* name;
    void (*change)(Dataset&);
    std::string expected;
  };
  const Edit edits[] = {
      {"Nothing", [](Dataset&) {}, original},
      {"AResultColumn",
       [](Dataset& d) { d.columns.push_back(Numbers("EREDMENY", {1.5, kNaN, -2})); },
       "X1;X2;X3;EREDMENY\r\n12,50;250,0;42,00;1,5\r\n;;\r\n1,20E+02; 7 ;\"3,0\";\r\n-0;1;2;-2\r\n;;\r\n;\r\n"},
      {"AChangedCellAndAZeroForMinusZero",
       [](Dataset& d) {
         d.columns[1].numbers[0] = 251;
         d.columns[0].numbers[2] = 0;
       },
       "X1;X2;X3\r\n12,50;251;42,00\r\n;;\r\n1,20E+02; 7 ;\"3,0\"\r\n0;1;2\r\n;;\r\n;\r\n"},
      {"ACaseAdded",
       [](Dataset& d) {
         for (Column& column : d.columns) column.numbers.push_back(9.25);
         ++d.caseCount;
       },
       "X1;X2;X3\r\n12,50;250,0;42,00\r\n;;\r\n1,20E+02; 7 ;\"3,0\"\r\n-0;1;2\r\n9,25;9,25;9,25\r\n;;\r\n;\r\n"},
      {"TheLastCaseRemoved",
       [](Dataset& d) {
         for (Column& column : d.columns) column.numbers.pop_back();
         --d.caseCount;
       },
       "X1;X2;X3\r\n12,50;250,0;42,00\r\n;;\r\n1,20E+02; 7 ;\"3,0\"\r\n;;\r\n;\r\n"},
      {"ACaseEmptied",
       [](Dataset& d) {
         for (Column& column : d.columns) column.numbers[0] = kNaN;
       },
       "X1;X2;X3\r\n;;\"\"\r\n;;\r\n1,20E+02; 7 ;\"3,0\"\r\n-0;1;2\r\n;;\r\n;\r\n"},
      {"ARenamedColumn", [](Dataset& d) { d.columns[2].name = "Nyomás"; },
       "X1;X2;Nyomás\r\n12,50;250,0;42,00\r\n;;\r\n1,20E+02; 7 ;\"3,0\"\r\n-0;1;2\r\n;;\r\n;\r\n"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Dataset changed = dataset;
    edit.change(changed);
    std::string written;
    ASSERT_EQ(FormatCsv(changed, written, &detail, original), StaError::kOk) << detail;
    EXPECT_EQ(written, edit.expected);
    Dataset back;
    ASSERT_EQ(ParseCsv(written, back, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(changed, back);
  }
  // A file without a line end after its last record keeps it so, unless records follow.
  Dataset last;
  ASSERT_EQ(ParseCsv("a;b\n1,0;2", last, &detail), StaError::kOk);
  std::string written;
  ASSERT_EQ(FormatCsv(last, written, &detail, "a;b\n1,0;2"), StaError::kOk);
  EXPECT_EQ(written, "a;b\n1,0;2");
  last.columns[0].numbers.push_back(3);
  last.columns[1].numbers.push_back(4);
  last.caseCount = 2;
  ASSERT_EQ(FormatCsv(last, written, &detail, "a;b\n1,0;2"), StaError::kOk);
  EXPECT_EQ(written, "a;b\n1,0;2\n3;4\n");
}

// What Windows-1250 (or UTF-16) cannot hold is refused before anything is written, naming the
// column; UTF-8 holds everything.
TEST(CsvFileTest, ACharacterTheEncodingCannotHoldIsRefusedNamingTheColumn) {
  Dataset dataset = MakeDataset({Numbers("Hőmérséklet", {1}), Texts("Megjegyzés", {"ok"})});
  dataset.csvDialect = kWindows1250;
  std::string bytes;
  std::string detail;
  ASSERT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kOk) << detail;
  EXPECT_EQ(bytes, "H\xF5m\xE9rs\xE9klet;Megjegyz\xE9s\r\n1;ok\r\n");

  dataset.columns[1].texts[0] = "日本";
  EXPECT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kUnsupportedContent);
  EXPECT_EQ(detail, "column 2 \"Megjegyzés\": \"日本\" cannot be written in Windows-1250");
  dataset.columns[1].texts[0] = "ok";
  dataset.columns[0].name = "Temperatur€→";
  EXPECT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kUnsupportedContent);
  EXPECT_EQ(detail, "the name of column 1 \"Temperatur€→\" cannot be written in Windows-1250");

  dataset.csvDialect = kUnicodeText;
  dataset.columns[1].texts[0] = "日本";
  ASSERT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kOk) << detail;
  dataset.columns[1].texts[0] = "\xF5\xFF";  // not UTF-8
  EXPECT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kUnsupportedContent);
  EXPECT_NE(detail.find("column 2"), std::string::npos) << detail;

  const TempDir dir;
  dataset.csvDialect = kWindows1250;
  EXPECT_EQ(WriteCsvFile(dir.File("terv.csv"), dataset, &detail), StaError::kUnsupportedContent);
  EXPECT_FALSE(std::filesystem::exists(dir.File("terv.csv")));
}

// A new file for spreadsheets starts with UTF-8's byte-order mark when it holds text beyond
// ASCII, so that a spreadsheet does not read it in the system's code page; an ASCII file, which
// every program reads alike, gets none.
// A Windows-1250 file whose one name is "˙ţ", quoted: written anew in its own encoding, the name
// unquoted would be the bytes FF FE, which a reader takes for UTF-16's byte-order mark.
TEST(CsvFileTest, AFirstNameWhoseBytesLookLikeAByteOrderMarkIsQuoted) {
  for (const std::string_view input : {std::string_view("\"\xff\xfe\""), std::string_view("\"\xfe\xff\";X\n")}) {
    Dataset dataset;
    std::string detail;
    ASSERT_EQ(ParseCsv(input, dataset, &detail), StaError::kOk) << detail;
    std::string bytes;
    ASSERT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kOk) << detail;
    Dataset back;
    back.csvDialect = dataset.csvDialect;
    ASSERT_EQ(ParseCsv(bytes, back, &detail), StaError::kOk) << detail;
    ASSERT_EQ(back.columns.size(), dataset.columns.size());
    EXPECT_EQ(back.columns[0].name, dataset.columns[0].name);
  }
}

TEST(CsvFileTest, ANewFileForSpreadsheetsIsMarkedWhenItHoldsMoreThanAscii) {
  const struct {
    const char* name;
    Dataset dataset;
    std::string expected;
  } cases[] = {
      {"Ascii", MakeDataset({Numbers("X1", {1.5}), Texts("Futas", {"a"})}), "X1;Futas\n1,5;a\n"},
      {"AccentedName", MakeDataset({Numbers("Hőmérséklet", {1.5})}), "\xEF\xBB\xBFHőmérséklet\n1,5\n"},
      {"AccentedText", MakeDataset({Numbers("X1", {1.5}), Texts("Futas", {"első"})}),
       "\xEF\xBB\xBFX1;Futas\n1,5;első\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Dataset dataset = test.dataset;
    dataset.csvDialect = CsvDialectFor(',');
    std::string bytes;
    std::string detail;
    ASSERT_EQ(FormatCsv(dataset, bytes, &detail), StaError::kOk) << detail;
    EXPECT_EQ(bytes, test.expected);
  }
}

TEST(CsvFileTest, TextThatIsNotInItsEncodingIsRefusedWithTheLine) {
  const DamagedCase cases[] = {
      {"Utf8MarkButNotUtf8", "\xEF\xBB\xBFX1;X2\r\n1;2\r\nH\xF5;3\r\n", StaError::kCorrupt,
       "line 3: byte 0xF5 is not UTF-8"},
      {"Utf16WithAnUnpairedSurrogate", Utf16Bytes(u"\uFEFFX1\tX2\r\n1\t\xD800\r\n"), StaError::kCorrupt,
       "line 2: not UTF-16 text"},
      {"Utf16OfAnOddLength", Utf16Bytes(u"\uFEFFX1\tX2\r\n1\t2") + "x", StaError::kCorrupt, "line 2: not UTF-16"},
      {"Utf16HoldingNul", Utf16Bytes(std::u16string(u"\uFEFFX1\tX2\r\n1\t") + char16_t(0) + u"\r\n"),
       StaError::kNotDataFile, "NUL"},
  };
  for (const DamagedCase& test : cases) {
    SCOPED_TRACE(test.name);
    Dataset dataset;
    std::string detail;
    EXPECT_EQ(ParseCsv(test.bytes, dataset, &detail), test.expected);
    EXPECT_NE(detail.find(test.detailNames), std::string::npos) << detail;
  }
}

}  // namespace
}  // namespace meresszim::statfile
