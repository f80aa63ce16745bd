// libFuzzer target for the workbook readers, Excel's and OpenDocument's. The first byte chooses
// what the rest is: its bit 1 the format (clear: .xlsx, set: .ods), its bit 0 even a whole package
// (zip, relationships, workbook, shared strings, sheet; or mimetype and content.xml), odd the
// sheet's XML (a worksheet, or content.xml), put into a package beside fixed parts, so that the
// mutations reach the sheet's scanner instead of failing the zip's checksums. What reads is
// written back over itself byte for byte; with a column and a case added it reads again with
// every old cell unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "statfile/statfile_internal.h"

namespace {

// A broken promise names itself before the trap, so that a crash file explains itself.
#define Require(promise)                                  \
  do {                                                    \
    if (!(promise)) {                                     \
      std::fprintf(stderr, "broken: %s\n", #promise);     \
      __builtin_trap();                                   \
    }                                                     \
  } while (false)
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

constexpr const char* kTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
constexpr const char* kRoot =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
constexpr const char* kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"Terv\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
constexpr const char* kWorkbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
constexpr const char* kSharedStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>X1</t></si>"
    "<si><r><t>H&#337;</t></r><r><t>fok</t></r></si><si><t xml:space=\"preserve\"> a </t></si></sst>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meresszim::statfile;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool ods = (data[0] & 2) != 0;
  const auto parse = ods ? ParseOds : ParseXlsx;
  const auto format = ods ? FormatOds : FormatXlsx;
  std::string package;
  if ((data[0] & 1) && ods) {
    if (xlsx::NewPackage({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                          {"content.xml", std::string(rest)}},
                         package, nullptr) != StaError::kOk) {
      return 0;
    }
  } else if (data[0] & 1) {
    if (xlsx::NewPackage({{"[Content_Types].xml", kTypes},
                          {"_rels/.rels", kRoot},
                          {"xl/workbook.xml", kWorkbook},
                          {"xl/_rels/workbook.xml.rels", kWorkbookRelationships},
                          {"xl/sharedStrings.xml", kSharedStrings},
                          {"xl/worksheets/sheet1.xml", std::string(rest)}},
                         package, nullptr) != StaError::kOk) {
      return 0;
    }
  } else {
    package.assign(rest);
  }
  Dataset dataset;
  if (parse(package, dataset, nullptr) != StaError::kOk) return 0;
  std::string bytes;
  Require(format(dataset, bytes, nullptr, package) == StaError::kOk);
  Require(bytes == package);  // nothing changed, nothing written

  Dataset grown = dataset;
  Column added;
  added.name = "EREDMENY";
  added.numbers.assign(std::size_t(grown.caseCount) + 1, 0.5);
  for (Column& column : grown.columns) {
    if (column.kind == ColumnKind::Text) column.texts.emplace_back();
    else column.numbers.push_back(kStaMissing);
  }
  grown.columns.push_back(std::move(added));
  ++grown.caseCount;
  const StaError edited = format(grown, bytes, nullptr, package);
  // A sheet at its last column or row, or with a text or name XML cannot carry, is refused.
  if (edited != StaError::kOk) {
    Require(edited == StaError::kUnsupportedContent || edited == StaError::kBadName || edited == StaError::kCorrupt);
    return 0;
  }
  Dataset back;
  Require(parse(bytes, back, nullptr) == StaError::kOk);
  Require(back.caseCount == grown.caseCount && back.columns.size() == grown.columns.size());
  for (std::size_t c = 0; c < grown.columns.size(); ++c) {
    const Column& a = grown.columns[c];
    const Column& b = back.columns[c];
    Require(a.name == b.name && a.kind == b.kind);
    if (a.kind == ColumnKind::Text) Require(a.texts == b.texts);
    for (std::size_t r = 0; r < a.numbers.size(); ++r) Require(Same(a.numbers[r], b.numbers[r]));
  }
  return 0;
}
