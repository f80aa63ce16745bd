// The OpenDocument spreadsheet format: what a sheet's cells read as (a table of the ways
// LibreOffice stores them, repeats included), an edit that adds columns and cases into the cells
// and rows the file repeats and changes nothing else, and files that are not spreadsheets. What
// LibreOffice makes of our files is tested in tests/series/workbooks_test.
#include "statfile/ods_file.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "statfile/xlsx_package.h"
#include "support/column_values.h"

namespace meresszim::statfile {
namespace {

constexpr const char* kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// content.xml with the given rows in its first sheet (and a second sheet after it).
std::string Content(const std::string& rows, const std::string& table = "table") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" xmlns:" + table +
         "=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"><office:body>"
         "<office:spreadsheet><" + table + ":table " + table + ":name=\"Terv\"><" + table + ":table-column " + table +
         ":number-columns-repeated=\"3\"/>" + rows + "</" + table + ":table><" + table + ":table " + table +
         ":name=\"M\"><" + table + ":table-row><" + table +
         ":table-cell office:value-type=\"float\" office:value=\"7\"/></" + table +
         ":table-row></" + table + ":table></office:spreadsheet></office:body></office:document-content>";
}

std::string Package(const std::string& content) {
  std::string bytes;
  EXPECT_EQ(xlsx::NewPackage({{"mimetype", kMimeType, true}, {"content.xml", content}, {"styles.xml", "<s/>"}}, bytes,
                             nullptr),
            StaError::kOk);
  return bytes;
}

std::string Part(const std::string& package, const std::string& name) {
  xlsx::Package opened;
  EXPECT_EQ(opened.Open(package, nullptr, xlsx::Package::Use::kRead), StaError::kOk);
  xlsx::PartBytes bytes;
  EXPECT_EQ(opened.Read(name, bytes, nullptr), StaError::kOk) << name;
  return std::string(bytes.data(), bytes.size());
}

std::string Text(const std::string& text) {
  return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}
std::string Number(const std::string& value, const std::string& shown = "x") {
  return "<table:table-cell office:value-type=\"float\" office:value=\"" + value + "\"><text:p>" + shown +
         "</text:p></table:table-cell>";
}
std::string Row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}
const std::string kHeader = Row(Text("X1") + Text("X2"));
// The empty rows LibreOffice writes to the end of a sheet.
const std::string kRestOfSheet =
    "<table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"1048570\">"
    "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>";

TEST(OdsFileTest, CellsReadAsStoredNeverAsShown) {
  const struct {
    const char* name;
    std::string rows;
    std::vector<std::string> columns;  // ColumnValues() of each column
  } cases[] = {
      {"NumbersByTheirValueNotTheirText", kHeader + Row(Number("12.5", "13") + Number("1.2E-3", "0")),
       {"X1:12.5", "X2:0.0012"}},
      {"RepeatedCellsAndRowsCountAsOftenAsRepeated",
       kHeader + Row("<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
                     "office:value=\"5\"/>",
                     " table:number-rows-repeated=\"3\"") +
           kRestOfSheet,
       {"X1:5|5|5", "X2:5|5|5"}},
      {"EmptyRowsAndCellsBetweenAreSkipped",
       kHeader + Row("<table:table-cell table:number-columns-repeated=\"3\"/>", " table:number-rows-repeated=\"2\"") +
           Row("<table:table-cell/>" + Number("2")),
       {"X1:NA", "X2:2"}},
      {"DatesTimesBooleansPercentages",
       Row(Text("D") + Text("T") + Text("B") + Text("P")) +
           Row("<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01T12:00:00\"/>"
               "<table:table-cell office:value-type=\"time\" office:time-value=\"PT06H00M00S\"/>"
               "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
               "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25%</text:p>"
               "</table:table-cell>"),
       {"D:45292.5", "T:0.25", "B:1", "P:0.25"}},
      {"FormulaByItsCachedValueErrorsAndUncalculatedMissing",
       kHeader + Row("<table:table-cell table:formula=\"of:=1+1\" office:value-type=\"float\" office:value=\"2\"/>"
                     "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" "
                     "office:string-value=\"\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>") +
           Row("<table:table-cell table:formula=\"of:=1+3\"/>" + Number("4")),
       {"X1:2|NA", "X2:NA|4"}},
      {"TextsWithTheirSpacesTabsAndLines",
       Row(Text("A")) + Row("<table:table-cell office:value-type=\"string\"><text:p><text:s text:c=\"2\"/>a  b"
                            "<text:tab/>c<text:s/></text:p><text:p><text:span>d</text:span>"
                            "<office:annotation><text:p>note</text:p></office:annotation></text:p>"
                            "</table:table-cell>"),
       {"A:'  a b\tc \nd'"}},
      {"MergedCellsHideWhatTheyCover",
       kHeader + Row("<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"float\" "
                     "office:value=\"1\"/><table:covered-table-cell office:value-type=\"float\" office:value=\"9\"/>"),
       {"X1:1", "X2:NA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dataset read;
    std::string detail;
    ASSERT_EQ(ParseOds(Package(Content(c.rows)), read, &detail), StaError::kOk) << detail;
    EXPECT_EQ(DatasetValues(read), c.columns);
    EXPECT_EQ(read.sheetName, "Terv");
  }
}

// A result column goes into the first free column, splitting the empty cells LibreOffice repeats
// to the sheet's end; rows the file repeats become a row each; new cases fill the empty rows after
// the last, whose count shrinks so that the sheet keeps its size; nothing else changes.
TEST(OdsFileTest, AColumnAndCasesAreAddedIntoTheRepeatedEmptyCellsAndRows) {
  const std::string rows =
      Row(Text("X1") + Text("X2") + "<table:table-cell table:number-columns-repeated=\"16382\"/>",
          " table:style-name=\"ro1\"") +
      Row(Number("1") + Number("2") + "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"16382\"/>",
          " table:number-rows-repeated=\"2\"") +
      Row(Number("3") + Text("t") +
          "<table:table-cell><office:annotation><text:p>a note, no value</text:p></office:annotation>"
          "</table:table-cell>") +
      kRestOfSheet;
  for (const char* prefix : {"table", "tbl"}) {
    SCOPED_TRACE(prefix);
    std::string content = Content(rows);
    if (std::string(prefix) != "table") {  // the same file with another prefix for the table's names
      for (const std::string from : {"<table:", "</table:", " table:", "xmlns:table="}) {
        const std::string to = from.substr(0, from.find("table")) + "tbl" + from.substr(from.find("table") + 5);
        for (std::size_t at = content.find(from); at != std::string::npos; at = content.find(from, at + to.size()))
          content.replace(at, from.size(), to);
      }
    }
    const std::string original = Package(content);
    Dataset dataset;
    std::string detail;
    ASSERT_EQ(ParseOds(original, dataset, &detail), StaError::kOk) << detail;
    ASSERT_EQ(DatasetValues(dataset), (std::vector<std::string>{"X1:1|1|3", "X2:'2'|'2'|'t'"}));
    Column result;
    result.name = "EREDMENY";
    result.numbers = {0.1, -1e-300, 596.9119730000001, 7};
    dataset.columns.push_back(result);
    dataset.columns[0].numbers.push_back(8);
    dataset.columns[1].texts.push_back("a  b");
    dataset.caseCount = 4;
    std::string bytes;
    ASSERT_EQ(FormatOds(dataset, bytes, &detail, original), StaError::kOk) << detail;
    Dataset back;
    ASSERT_EQ(ParseOds(bytes, back, &detail), StaError::kOk) << detail;
    EXPECT_EQ(DatasetValues(back), (std::vector<std::string>{"X1:1|1|3|8", "X2:'2'|'2'|'t'|'a  b'",
                                                         "EREDMENY:0.1|-1e-300|596.9119730000001|7"}));
    const std::string edited = Part(bytes, "content.xml");
    const std::string t = std::string(prefix) + ":";
    // The result after the last used column (the third: a note without a value), the empty cells
    // around it split with their style; the repeated rows a row each; the sheet as long as it was;
    // the other sheet unchanged.
    EXPECT_NE(edited.find("<" + t + "table-cell " + t + "style-name=\"ce1\"/><" + t +
                          "table-cell office:value-type=\"float\" office:value=\"0.1\">"),
              std::string::npos)
        << edited;
    EXPECT_NE(edited.find(t + "style-name=\"ce1\" " + t + "number-columns-repeated=\"16380\"/>"), std::string::npos);
    EXPECT_NE(edited.find(t + "number-rows-repeated=\"1048569\""), std::string::npos);
    EXPECT_EQ(edited.find(t + "number-rows-repeated=\"2\""), std::string::npos);
    EXPECT_EQ(edited.substr(edited.find(t + "name=\"M\"")), content.substr(content.find(t + "name=\"M\"")));
    EXPECT_EQ(Part(bytes, "styles.xml"), "<s/>");
    // The same dataset written again changes nothing.
    std::string again;
    ASSERT_EQ(FormatOds(back, again, &detail, bytes), StaError::kOk) << detail;
    EXPECT_EQ(again, bytes);
  }
}

TEST(OdsFileTest, ANewSpreadsheetReadsBackAndOnlyAdditionsAreWritten) {
  Dataset dataset;
  dataset.caseCount = 3;
  Column x;
  x.name = "X1";
  x.numbers = {12.5, kStaMissing, 1.0 / 3};
  Column label;
  label.name = "Megjegyzés";
  label.kind = ColumnKind::Text;
  label.texts = {" elöl", "", "a\tb\r\nc"};
  dataset.columns = {x, label};
  std::string bytes;
  std::string detail;
  ASSERT_EQ(FormatOds(dataset, bytes, &detail), StaError::kOk) << detail;
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");  // first, and stored: its name, then the kind itself
  EXPECT_EQ(bytes.substr(38, std::string(kMimeType).size()), kMimeType);
  Dataset back;
  ASSERT_EQ(ParseOds(bytes, back, &detail), StaError::kOk) << detail;
  // The case without a value is no row of the sheet.
  EXPECT_EQ(DatasetValues(back), (std::vector<std::string>{"X1:12.5|0.3333333333333333",
                                                       "Megjegyzés:' elöl'|'a\tb\nc'"}));
  EXPECT_EQ(back.sheetName, "Munka1");
  // A value that was there, changed: refused; a row taken away: refused.
  Dataset changed = back;
  changed.columns[0].numbers[0] = 12.6;
  EXPECT_EQ(FormatOds(changed, bytes, &detail, bytes), StaError::kUnsupportedContent);
  Dataset shorter = back;
  shorter.caseCount = 1;
  shorter.columns[0].numbers.pop_back();
  shorter.columns[1].texts.pop_back();
  EXPECT_EQ(FormatOds(shorter, bytes, &detail, bytes), StaError::kUnsupportedContent);
}

TEST(OdsFileTest, FilesThatAreNoSpreadsheetOrAreDamagedAreRefused) {
  std::string textDocument;
  ASSERT_EQ(xlsx::NewPackage({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                              {"content.xml", Content(kHeader)}},
                             textDocument, nullptr),
            StaError::kOk);
  const struct {
    const char* name;
    std::string bytes;
    StaError status;
  } cases[] = {
      {"NotAZip", "PK\x03\x04 no zip at all", StaError::kNotDataFile},
      {"ATextDocument", textDocument, StaError::kNotDataFile},
      {"NoValues", Package(Content(Row("<table:table-cell table:number-columns-repeated=\"3\"/>"))),
       StaError::kNotDataFile},
      {"ASheetThatDoesNotEnd", Package(Content(kHeader).substr(0, Content(kHeader).find("</table:table>"))),
       StaError::kCorrupt},
      {"ANumberThatIsNone", Package(Content(kHeader + Row(Number("12,5")))), StaError::kCorrupt},
      {"ARepeatThatIsNone", Package(Content(kHeader + Row(Number("1"), " table:number-rows-repeated=\"0\""))),
       StaError::kCorrupt},
      // A file of a few hundred bytes that asks for a thousand million values.
      {"RepeatsBeyondMemory",
       Package(Content(kHeader + Row("<table:table-cell table:number-columns-repeated=\"16000\" "
                                     "office:value-type=\"float\" office:value=\"1\"/>",
                                     " table:number-rows-repeated=\"1000000\""))),
       StaError::kUnsupportedContent},
      {"RowsBeyondTheSheet",
       Package(Content(kHeader + Row("", " table:number-rows-repeated=\"1048576\"") + Row(Number("1")))),
       StaError::kCorrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dataset read;
    std::string detail;
    EXPECT_EQ(ParseOds(c.bytes, read, &detail), c.status) << detail;
  }
}

}  // namespace
}  // namespace meresszim::statfile
