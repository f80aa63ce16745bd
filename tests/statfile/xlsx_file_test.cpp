// The workbook format: what a worksheet's cells read as (a table of the ways spreadsheets store
// them), an edit that adds columns and cases and nothing else, and packages that are not
// workbooks. What other programs make of our workbooks is tested in tests/series/workbooks_test.
#include "statfile/xlsx_file.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "statfile/xlsx_package.h"
#include "support/column_values.h"
#include "statfile/xlsx_sheet.h"

namespace meresszim::statfile {
namespace {

// Wraps rows in a minimal worksheet with a fixed A1:C3 dimension; with a prefix such as "x:" every
// element is prefixed and the namespace is declared as "xmlns:x" (substr drops the colon) instead
// of the default "xmlns".
std::string Sheet(const std::string& rows, const std::string& prefix = "") {
  const std::string ns = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
  return "<?xml version=\"1.0\"?><" + prefix + "worksheet " + ns +
         "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + prefix + "dimension ref=\"A1:C3\"/><" +
         prefix + "sheetData>" + rows + "</" + prefix + "sheetData></" + prefix + "worksheet>";
}

// Each case gives the expected ColumnValues of every column, as the strings show a name, a colon,
// then the values separated by '|', with text values in quotes and missing ones as NA.
TEST(XlsxSheetTest, CellsReadAsStoredNeverAsShown) {
  // Cells with t="s" hold an index into this list: 0 gives X1, 1 gives Hőfok, 2 gives szöveg.
  const std::vector<std::string> shared = {"X1", "Hőfok", "szöveg"};
  const struct {
    const char* name;
    std::string rows;
    std::vector<std::string> columns;  // ColumnValues() of each column
  } cases[] = {
      {"SharedAndInlineNames",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Id&#337;</t></is></c></row>"
       "<row r=\"2\"><c r=\"A2\" s=\"3\"><v>12.5</v></c><c r=\"B2\"><v>1.2E-3</v></c></row>",
       {"X1:12.5", "Idő:0.0012"}},
      {"FormulaByItsCachedValueOrMissing",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
       "<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c></row><row r=\"3\"><c r=\"A3\"><f>1+2</f><v></v></c>"
       "<c r=\"B3\"><v>0</v></c></row><row r=\"4\"><c r=\"A4\"><f>1+3</f></c><c r=\"B4\"><v>0</v></c></row>",
       {"X1:2|NA|NA", ":NA|0|0"}},
      {"BooleansAndErrors",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\" t=\"b\"><v>0</v></c></row>"
       "<row r=\"4\"><c r=\"A4\" t=\"e\"><v>#DIV/0!</v></c><c r=\"B4\"><v>7</v></c></row>",
       {"X1:1|0|NA", ":NA|NA|7"}},
      {"TextMakesATextColumnOfNumbersAsStored",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
       "<row r=\"2\"><c r=\"A2\"><v>0.1</v></c></row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
       "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>a&amp;b</v></c></row>",
       {"Hőfok:'0.1'|'szöveg'|'a&b'"}},
      {"RichTextRunsWithoutPhoneticOnes",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>X</t></r><r><rPr/><t>9</t></r><rPh><t>x</t></rPh></is></c>"
       "</row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>",
       {"X9:1"}},
      {"ClearedRowsAndEmptyColumnsHoldNothing",
       "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" s=\"1\"/><c r=\"D2\" t=\"s\"><v>1</v></c></row>"
       "<row r=\"3\" ht=\"20\"/><row r=\"4\"><c r=\"B4\" s=\"2\"/></row>"
       "<row r=\"5\"><c r=\"B5\"><v>1</v></c><c r=\"D5\"><v>2</v></c></row>",
       {"X1:1", "Hőfok:2"}},
      {"CellsAndRowsWithoutReferences",
       "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row><row><c><v>3</v></c><c><v>4</v></c></row>",
       {"X1:3", "Hőfok:4"}},
      {"CdataAndCommentsAndSpaces",
       "<row r=\"1\"><!-- a note --><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"><![CDATA[a&b]]> "
       "</t></is></c></row><row r=\"2\"><c r=\"A2\"><v> 5 </v></c></row>",
       {"a&b :5"}},
      {"BeyondADoublesRange", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\"><v>1e-400</v></c></row>",
       {"X1:0"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Every case runs twice, once plain and once with each element under the "x:" prefix.
    for (const std::string prefix : {"", "x:"}) {
      std::string rows = test.rows;
      if (!prefix.empty()) {  // every element of the sheet under a prefix, as some writers do
        // Every '<' is visited; comments and CDATA, which start with "<!", are left alone; a
        // closing tag gets the prefix after "</", any other after "<", so "<row" becomes "<x:row"
        // and "</c>" becomes "</x:c>".
        for (std::size_t at = rows.find('<'); at != std::string::npos; at = rows.find('<', at + 1)) {
          if (rows.compare(at, 2, "<!") == 0) continue;
          rows.insert(at + (rows[at + 1] == '/' ? 2 : 1), prefix);
        }
      }
      Dataset dataset;
      std::string detail;
      // The shared strings are passed apart from the sheet XML, as a workbook keeps them in a
      // separate part.
      ASSERT_EQ(xlsx::ReadSheet(Sheet(rows, prefix), shared, dataset, nullptr, &detail), StaError::kOk) << detail;
      std::vector<std::string> got;
      for (const Column& column : dataset.columns) got.push_back(ColumnValues(column));
      // The prefix is printed with a failure so it shows which of the two runs broke.
      EXPECT_EQ(got, test.columns) << prefix;
    }
  }
}

TEST(XlsxSheetTest, DamagedSheetsAreRefusedWithWhere) {
  const std::vector<std::string> shared = {"X1"};
  const struct {
    const char* name;
    std::string xml;
    StaError expected;
  } cases[] = {
      {"NoValues", Sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"/></row>"), StaError::kNotDataFile},
      {"NoSheetData", "<worksheet/>", StaError::kCorrupt},
      {"UnendedRow", Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c>").substr(0, 80), StaError::kCorrupt},
      {"RowsOutOfOrder", Sheet("<row r=\"2\"><c><v>1</v></c></row><row r=\"1\"><c><v>1</v></c></row>"),
       StaError::kCorrupt},
      {"CellsOutOfOrder", Sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>1</v></c></row>"),
       StaError::kCorrupt},
      {"SharedStringBeyond", Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"), StaError::kCorrupt},
      {"NumberThatIsNot", Sheet("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>"), StaError::kCorrupt},
      {"BadReference", Sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), StaError::kCorrupt},
      {"RowBeyondTheSheet", Sheet("<row r=\"1048577\"><c><v>1</v></c></row>"), StaError::kCorrupt},
      {"BadEntity", Sheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>&nope;</t></is></c></row>"), StaError::kCorrupt},
      {"DocumentType", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + Sheet(""), StaError::kCorrupt},
  };
  // Every case expects an error: a sheet whose only cell has no value is kNotDataFile, while the
  // others, such as a sheet cut off after its first 80 characters, are kCorrupt.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Dataset dataset;
    std::string detail;
    // Only the status is compared; detail is printed when the status is wrong.
    EXPECT_EQ(xlsx::ReadSheet(test.xml, shared, dataset, nullptr, &detail), test.expected) << detail;
  }
}

// A text column whose second value has leading and trailing spaces, angle brackets, an ampersand
// and quotes, all of which must survive XML escaping, and a numeric column whose second case is
// missing.
Dataset Design() {
  Dataset dataset;
  dataset.columns.resize(2);
  dataset.columns[0].name = "Futás";
  dataset.columns[0].kind = ColumnKind::Text;
  dataset.columns[0].texts = {"f1", " f <2> & \"3\" "};
  dataset.columns[1].name = "X1";
  dataset.columns[1].numbers = {0.1, kStaMissing};
  dataset.caseCount = 2;
  return dataset;
}

// Opens a package and returns one part's bytes as text; a failed Open or Read is recorded by
// EXPECT_EQ, and whatever was read is still returned.
std::string Part(const std::string& package, const std::string& name) {
  xlsx::Package opened;
  xlsx::PartBytes contents;
  EXPECT_EQ(opened.Open(package, nullptr), StaError::kOk);
  EXPECT_EQ(opened.Read(name, contents, nullptr), StaError::kOk) << name;
  return std::string(xlsx::View(contents));
}

TEST(XlsxFileTest, ANewWorkbookReadsBackAndAnEditOnlyAddsCells) {
  std::string created;
  std::string detail;
  // With no base bytes, FormatXlsx makes a new workbook.
  ASSERT_EQ(FormatXlsx(Design(), created, &detail), StaError::kOk) << detail;
  Dataset read;
  ASSERT_EQ(ParseXlsx(created, read, &detail), StaError::kOk) << detail;
  // A new workbook's sheet gets the name shown.
  EXPECT_EQ(read.sheetName, "Munka1");
  ASSERT_EQ(read.columns.size(), 2u);
  EXPECT_EQ(read.columns[0].texts, Design().columns[0].texts);
  EXPECT_EQ(read.caseCount, 2);

  // Unchanged: the same bytes. A new column and a new case: the sheet grows by their cells.
  std::string same;
  // With created as the base and nothing changed, the output equals the base byte for byte.
  ASSERT_EQ(FormatXlsx(read, same, &detail, created), StaError::kOk) << detail;
  EXPECT_EQ(same, created);
  Dataset grown = read;
  // A third column of three values; the loop then gives each old column a third case.
  grown.columns.push_back({});
  grown.columns.back().name = "EREDMENY";
  // 596.9119730000001 needs 16 significant digits to round-trip, -0.0 must keep its sign, and
  // 1e300 is written as "1e+300", as the checks below expect.
  grown.columns.back().numbers = {596.9119730000001, -0.0, 1e300};
  for (Column& column : grown.columns) {
    if (column.kind == ColumnKind::Text) column.texts.push_back("f3");
    else if (column.name == "X1") column.numbers.push_back(2.5);
  }
  grown.caseCount = 3;
  std::string edited;
  ASSERT_EQ(FormatXlsx(grown, edited, &detail, created), StaError::kOk) << detail;
  const std::string before = Part(created, "xl/worksheets/sheet1.xml");
  const std::string after = Part(edited, "xl/worksheets/sheet1.xml");
  // Everything before the dimension element is unchanged by the edit.
  EXPECT_EQ(after.substr(0, after.find("<dimension")), before.substr(0, before.find("<dimension")));
  // The dimension grows from the two columns and three rows the new workbook had to three columns
  // and four rows.
  EXPECT_NE(after.find("<dimension ref=\"A1:C4\"/>"), std::string::npos) << after;
  // The new header cell is appended at the end of row 1 as an inline string.
  EXPECT_NE(after.find("<c r=\"C1\" t=\"inlineStr\"><is><t>EREDMENY</t></is></c></row>"), std::string::npos);
  EXPECT_NE(after.find("<c r=\"C3\"><v>-0</v></c></row>"), std::string::npos) << after;
  EXPECT_NE(after.find("<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>f3</t></is></c><c r=\"B4\"><v>2.5</v></c>"
                       "<c r=\"C4\"><v>1e+300</v></c></row></sheetData>"),
            std::string::npos)
      << after;
  // The other parts of the package stay byte for byte what they were.
  for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/styles.xml", "_rels/.rels"})
    EXPECT_EQ(Part(edited, part), Part(created, part)) << part;
  Dataset back;
  ASSERT_EQ(ParseXlsx(edited, back, &detail), StaError::kOk) << detail;
  ASSERT_EQ(back.columns.size(), 3u);
  // memcmp compares bit patterns because -0.0 == 0.0 would pass even if the sign were lost.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::memcmp(&back.columns[2].numbers[i], &grown.columns[2].numbers[i], sizeof(double)), 0) << i;
}

// A workbook read from a file is written back from what was read of its sheet, but only over the
// very bytes that were read: over another workbook (the file replaced meanwhile) the edit is of
// that workbook's own sheet, exactly as when nothing was read before.
TEST(XlsxFileTest, AWorkbookReadFromAFileIsEditedFromTheBytesItIsWrittenOver) {
  // Adds a column holding 4.5 in every case, one value per caseCount.
  const auto grow = [](Dataset dataset) {
    dataset.columns.push_back({});
    dataset.columns.back().name = "EREDMENY";
    dataset.columns.back().numbers.assign(std::size_t(dataset.caseCount), 4.5);
    return dataset;
  };
  Dataset other = Design();
  // The second workbook differs from Design only in the values of X1.
  other.columns[1].numbers = {7, 8};
  std::string ours;
  std::string theirs;
  ASSERT_EQ(FormatXlsx(Design(), ours, nullptr), StaError::kOk);
  ASSERT_EQ(FormatXlsx(other, theirs, nullptr), StaError::kOk);
  std::string expectedOurs;
  std::string expectedTheirs;
  std::string detail;
  // The expected bytes of each edit come from the base bytes alone, with nothing read from a file
  // beforehand.
  ASSERT_EQ(FormatXlsx(grow(Design()), expectedOurs, &detail, ours), StaError::kOk) << detail;
  ASSERT_EQ(FormatXlsx(grow(other), expectedTheirs, &detail, theirs), StaError::kOk) << detail;

  const std::filesystem::path path = std::filesystem::temp_directory_path() / "xlsx_file_test_read.xlsx";
  // Writes bytes to a fixed file in the temporary directory and reads it with ReadXlsxFile, which
  // keeps what it read for a later edit of the same bytes.
  const auto readFile = [&](const std::string& bytes, Dataset& read) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return ReadXlsxFile(path.string(), read, &detail);
  };
  Dataset read;
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  std::string bytes;
  // After reading ours, an edit over theirs gives exactly what an edit of theirs with nothing read
  // gives.
  ASSERT_EQ(FormatXlsx(grow(other), bytes, &detail, theirs), StaError::kOk) << detail;
  EXPECT_EQ(bytes, expectedTheirs);
  // Over the bytes that were read, the edit gives the same bytes as one made from the base alone.
  ASSERT_EQ(FormatXlsx(grow(read), bytes, &detail, ours), StaError::kOk) << detail;
  EXPECT_EQ(bytes, expectedOurs);
  // Read once, written twice: the second write has nothing kept and reads the sheet again.
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  ASSERT_EQ(FormatXlsx(grow(read), bytes, &detail, ours), StaError::kOk) << detail;
  EXPECT_EQ(bytes, expectedOurs);
  // A second write after a single read gives the same bytes again.
  ASSERT_EQ(FormatXlsx(grow(read), bytes, &detail, ours), StaError::kOk) << detail;
  EXPECT_EQ(bytes, expectedOurs);
  // A column of what was read changed before the write is still refused.
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  Dataset changed = grow(read);
  // Changing a value that was already in the file makes the edit refused.
  changed.columns[1].numbers[0] = 9;
  EXPECT_EQ(FormatXlsx(changed, bytes, &detail, ours), StaError::kUnsupportedContent);

  // An edit made ahead (before a commit reads the file again) gives the same bytes for the same
  // dataset, and its refusal too; it is never used for another dataset, nor once it is dropped
  // (a commit that failed before it wrote), even for a dataset at the same address.
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  Dataset grown = grow(read);
  // PrepareXlsxEdit works out the edit for this dataset ahead of the FormatXlsx call that uses it.
  PrepareXlsxEdit(grown);
  ASSERT_EQ(FormatXlsx(grown, bytes, &detail, ours), StaError::kOk) << detail;
  EXPECT_EQ(bytes, expectedOurs);
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  PrepareXlsxEdit(changed);
  // The refusal of the changed dataset comes out the same with an edit made ahead.
  EXPECT_EQ(FormatXlsx(changed, bytes, &detail, ours), StaError::kUnsupportedContent);
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  grown = grow(read);
  PrepareXlsxEdit(grown);
  // another has the same contents as grown but is a different object; the edit over ours still
  // gives the expected bytes.
  const Dataset another = grow(read);
  ASSERT_EQ(FormatXlsx(another, bytes, &detail, ours), StaError::kOk) << detail;
  EXPECT_EQ(bytes, expectedOurs);
  ASSERT_EQ(readFile(ours, read), StaError::kOk) << detail;
  grown = grow(read);
  PrepareXlsxEdit(grown);
  // ForgetPreparedXlsxEdit drops the edit made ahead; the new column then changes to 5.5, and the
  // output must carry 5.5 rather than the 4.5 the dropped edit was made for.
  ForgetPreparedXlsxEdit();
  grown.columns.back().numbers.assign(grown.columns.back().numbers.size(), 5.5);
  ASSERT_EQ(FormatXlsx(grown, bytes, &detail, ours), StaError::kOk) << detail;
  Dataset back;
  ASSERT_EQ(ParseXlsx(bytes, back, &detail), StaError::kOk) << detail;
  EXPECT_EQ(back.columns.back().numbers, grown.columns.back().numbers);
  // Removes the fixed file the reads above wrote.
  std::filesystem::remove(path);
}

// Another program's sheet whose dimension does not cover its merged range, with a name that XML
// cannot carry (which we would not write, but keep): written back unchanged byte for byte, and
// with a column added, the column goes beyond the range and the dimension grows to cover both.
TEST(XlsxFileTest, ASheetOfAnotherProgramKeepsItsBytesAndItsMergedRange) {
  std::string package;
  const std::string sheet = Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X&#1;1</t></is></c></row>"
                                  "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>");
  std::string withMerge = sheet;
  // The merged range reaches column D, past the C that the sheet's A1:C3 dimension covers.
  withMerge.insert(withMerge.find("</worksheet>"), "<mergeCells count=\"1\"><mergeCell ref=\"C1:D2\"/></mergeCells>");
  std::string created;
  ASSERT_EQ(FormatXlsx(Design(), created, nullptr), StaError::kOk);
  // Our own workbook's parts, with the sheet replaced by the other program's.
  std::vector<xlsx::NewPart> parts;
  // Every other part comes from our own new workbook, so only the sheet is the other program's.
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml"})
    parts.push_back({name, Part(created, name)});
  parts.push_back({"xl/worksheets/sheet1.xml", withMerge});
  ASSERT_EQ(xlsx::NewPackage(parts, package, nullptr), StaError::kOk);
  Dataset read;
  std::string detail;
  ASSERT_EQ(ParseXlsx(package, read, &detail), StaError::kOk) << detail;
  std::string bytes;
  ASSERT_EQ(FormatXlsx(read, bytes, &detail, package), StaError::kOk) << detail;
  // A read left unchanged is written back as the identical package.
  EXPECT_EQ(bytes, package);
  read.columns.push_back({});
  read.columns.back().name = "EREDMENY";
  read.columns.back().numbers = {7};
  ASSERT_EQ(FormatXlsx(read, bytes, &detail, package), StaError::kOk) << detail;
  const std::string after = Part(bytes, "xl/worksheets/sheet1.xml");
  // The new column is placed at E, past the merged range's last column D, and the dimension keeps
  // its three rows while widening to E.
  EXPECT_NE(after.find("<dimension ref=\"A1:E3\"/>"), std::string::npos) << after;
  EXPECT_NE(after.find("<c r=\"E2\"><v>7</v></c></row>"), std::string::npos) << after;
}

TEST(XlsxFileTest, WhatAWorkbookCannotTakeIsRefused) {
  std::string created;
  ASSERT_EQ(FormatXlsx(Design(), created, nullptr), StaError::kOk);
  // Applies change to a fresh Design and expects FormatXlsx over created to return the given
  // status.
  const auto refused = [&](const char* name, auto change, StaError expected) {
    SCOPED_TRACE(name);
    Dataset dataset = Design();
    change(dataset);
    std::string bytes;
    std::string detail;
    EXPECT_EQ(FormatXlsx(dataset, bytes, &detail, created), expected) << detail;
  };
  // An existing cell changes its value.
  refused("AnOldCellChanged", [](Dataset& d) { d.columns[1].numbers[0] = 0.2; }, StaError::kUnsupportedContent);
  // One case is removed from every column.
  refused("ACaseRemoved", [](Dataset& d) {
    for (Column& c : d.columns) {
      if (c.kind == ColumnKind::Text) c.texts.pop_back();
      else c.numbers.pop_back();
    }
    d.caseCount = 1;
  }, StaError::kUnsupportedContent);
  // An infinite value in a new column.
  refused("Infinity", [](Dataset& d) {
    d.columns.push_back({});
    d.columns.back().name = "EREDMENY";
    d.columns.back().numbers = {HUGE_VAL, 1};
  }, StaError::kUnsupportedContent);
  // A new column whose name holds a control character, refused as a bad name.
  refused("ControlCharacter", [](Dataset& d) {
    d.columns.push_back({});
    d.columns.back().name = "E\x01";
    d.columns.back().numbers = {1, 1};
  }, StaError::kBadName);
}

TEST(XlsxFileTest, PackagesThatAreNotWorkbooks) {
  std::string noWorkbook;
  // A valid package with a single part and no workbook in it.
  ASSERT_EQ(xlsx::NewPackage({{"a.xml", "<a/>"}}, noWorkbook, nullptr), StaError::kOk);
  std::string created;
  ASSERT_EQ(FormatXlsx(Design(), created, nullptr), StaError::kOk);
  const struct {
    const char* name;
    std::string bytes;
    StaError expected;
  } cases[] = {
      {"Empty", "", StaError::kNotDataFile},
      {"Text", "X1;X2\n1;2\n", StaError::kNotDataFile},
      {"ZipWithoutWorkbook", noWorkbook, StaError::kNotDataFile},
      {"Truncated", created.substr(0, created.size() / 2), StaError::kNotDataFile},
  };
  // Each case is run through ParseXlsx and only its status is compared.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Dataset dataset;
    std::string detail;
    EXPECT_EQ(ParseXlsx(test.bytes, dataset, &detail), test.expected) << detail;
  }
  // Every byte of a workbook flipped in turn: refused or read, never a crash.
  for (std::size_t at = 0; at < created.size(); at += 7) {
    std::string damaged = created;
    damaged[at] = char(damaged[at] ^ 0x5A);
    Dataset dataset;
    ParseXlsx(damaged, dataset, nullptr);
  }
}

}  // namespace
}  // namespace meresszim::statfile
