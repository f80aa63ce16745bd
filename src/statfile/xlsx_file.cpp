// Workbooks read, edited and created: see xlsx_file.h. The package's structure (which part is the
// workbook, its first worksheet and its shared strings) is read with pugixml; the worksheet by
// xlsx_sheet.h.
#include "statfile/xlsx_file.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "statfile/formats.h"
#include "statfile/xlsx_package.h"
#include "statfile/xlsx_sheet.h"

namespace meresszim::statfile {
namespace {

using xlsx::AppendEscaped;
using xlsx::CheckWritable;
using xlsx::HasValue;
using xlsx::Package;
using xlsx::XmlCanHold;

// Parses with pugixml's defaults plus parse_ws_pcdata, which keeps text nodes made only of
// whitespace, so a shared string or cell text of nothing but spaces is read as those spaces rather
// than dropped as empty.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// The local name of an element, without its namespace prefix.
std::string_view LocalName(const pugi::xml_node& node) {
  // For example "x:row" gives "row", and "row" gives "row" unchanged; only the first colon splits.
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// False whenever the suffix is longer than the text. Relationship types are matched this way, by
// their last path segment, whatever namespace URI comes before it.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns the first element child whose local name matches, whatever its prefix, or an empty node
// when there is none. pugixml treats an empty node as having no children, so callers that loop
// over the result's children simply find nothing.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && LocalName(child) == name) return child;
  return {};
}

// An attribute by local name (relationship ids are "r:id" under whatever prefix the writer chose).
pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, std::string_view name, bool prefixed) {
  // With `prefixed`, only "p:name" matches, for any prefix p, and a bare "name" never does.
  // Without it, the full name must be equal. For example, ("id", true) finds "r:id" but not "id".
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const std::string_view full = attribute.name();
    const std::size_t colon = full.find(':');
    if (prefixed ? (colon != std::string_view::npos && full.substr(colon + 1) == name) : full == name) return attribute;
  }
  return {};
}

// The document is parsed in place and points into `storage`, so `storage` must outlive `document`;
// every caller declares the two side by side. A parse failure is kCorrupt, with the part's name
// and pugixml's description.
StaError ParsePart(const Package& package, const std::string& name, pugi::xml_document& document,
                   xlsx::PartBytes& storage, std::string* detail) {
  if (const StaError status = package.Read(name, storage, detail); status != StaError::kOk) return status;
  const pugi::xml_parse_result parsed = document.load_buffer_inplace(storage.data(), storage.size(), kParseOptions);
  if (!parsed) return Fail(StaError::kCorrupt, detail, name + ": " + parsed.description());
  return StaError::kOk;
}

// The part a relationship's target names, from the part `source` whose relationships they are.
std::string ResolveTarget(const std::string& source, std::string_view target) {
  // An absolute target drops its leading slash: "/xl/workbook.xml" becomes "xl/workbook.xml".
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  // The base is the source's folder with its trailing slash. For a source at the root, or for ""
  // (the package itself), npos + 1 wraps to 0 and the base is empty.
  std::string base = source.substr(0, source.find_last_of('/') + 1);
  // Each "../" drops the base's last folder. For example, source "xl/worksheets/sheet1.xml" with
  // target "../sharedStrings.xml" goes from base "xl/worksheets/" to "xl/", giving
  // "xl/sharedStrings.xml". Extra "../" at the root leave the base empty.
  while (target.substr(0, 3) == "../") {
    target.remove_prefix(3);
    if (!base.empty()) base.pop_back();
    base = base.substr(0, base.find_last_of('/') + 1);
  }
  if (target.substr(0, 2) == "./") target.remove_prefix(2);
  return base + std::string(target);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The empty part name, which stands for the
// package itself, gives "_rels/.rels".
std::string RelationshipsOf(const std::string& part) {
  const std::size_t slash = part.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

// One relationship of a part. `target` is already resolved against that part's folder into a part
// name of the package.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved
};

// `found` is cleared first, so a vector that is reused, as FindParts does, is replaced rather than
// appended to. A part without a relationships part yields an empty list, not an error. External
// targets are skipped, since they name nothing inside the package.
StaError ReadRelationships(const Package& package, const std::string& part, std::vector<Relationship>& found,
                           std::string* detail) {
  found.clear();
  const std::string name = RelationshipsOf(part);
  if (!package.Has(name)) return StaError::kOk;
  pugi::xml_document document;
  xlsx::PartBytes storage;
  if (const StaError status = ParsePart(package, name, document, storage, detail); status != StaError::kOk)
    return status;
  const pugi::xml_node root = document.document_element();
  for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element || LocalName(node) != "Relationship") continue;
    if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
    found.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                     ResolveTarget(part, node.attribute("Target").value())});
  }
  return StaError::kOk;
}

// Where a workbook's parts are, as its relationships name them.
struct WorkbookParts {
  std::string sheet;          // the first worksheet
  std::string sheetName;
  std::string sharedStrings;  // empty: none
};

// Follows package relationships to the workbook, then the workbook's relationships to its first
// worksheet and its shared strings. When several officeDocument relationships exist, the last one
// wins. When none names an existing part, the conventional "xl/workbook.xml" is tried before
// giving up.
StaError FindParts(const Package& package, WorkbookParts& parts, std::string* detail) {
  std::vector<Relationship> relationships;
  if (const StaError status = ReadRelationships(package, "", relationships, detail); status != StaError::kOk)
    return status;
  std::string workbook;
  for (const Relationship& relationship : relationships)
    if (EndsWith(relationship.type, "/officeDocument")) workbook = relationship.target;
  if (workbook.empty() || !package.Has(workbook)) {
    if (package.Has("xl/workbook.xml")) workbook = "xl/workbook.xml";
    else return Fail(StaError::kNotDataFile, detail, "a zip package without a workbook");
  }
  // The same vector is reused: ReadRelationships clears it, so from here on it holds the
  // workbook's relationships only.
  if (const StaError status = ReadRelationships(package, workbook, relationships, detail); status != StaError::kOk)
    return status;
  pugi::xml_document document;
  xlsx::PartBytes storage;
  if (const StaError status = ParsePart(package, workbook, document, storage, detail); status != StaError::kOk)
    return status;
  const pugi::xml_node sheets = Child(document.document_element(), "sheets");
  // Sheets are taken in document order, and the loop stops once a worksheet is found. A sheet
  // whose r:id leads to another relationship type (a chart sheet, say) is passed over.
  for (pugi::xml_node sheet = sheets.first_child(); sheet && parts.sheet.empty(); sheet = sheet.next_sibling()) {
    if (sheet.type() != pugi::node_element || LocalName(sheet) != "sheet") continue;
    const std::string id = AttributeNamed(sheet, "id", true).value();
    for (const Relationship& relationship : relationships) {
      // The first sheet that is a worksheet: a chart sheet holds no cells.
      if (relationship.id == id && EndsWith(relationship.type, "/worksheet")) {
        parts.sheet = relationship.target;
        parts.sheetName = sheet.attribute("name").value();
      }
    }
  }
  // The relationship's target must also exist in the package, or the workbook counts as having no
  // worksheet.
  if (parts.sheet.empty() || !package.Has(parts.sheet))
    return Fail(StaError::kNotDataFile, detail, "a workbook without a worksheet");
  // Shared strings are optional; if several relationships qualify, the last one whose part exists
  // is used.
  for (const Relationship& relationship : relationships)
    if (EndsWith(relationship.type, "/sharedStrings") && package.Has(relationship.target))
      parts.sharedStrings = relationship.target;
  return StaError::kOk;
}

// The text of a shared string: its <t>, or the <t> of each of its runs, without phonetic runs.
void AppendStringText(const pugi::xml_node& item, std::string& text) {
  // Only "t" and "r" children are taken, so run properties and phonetic runs add nothing. For
  // example, <si><r><t>ab</t></r><r><t>c</t></r></si> gives "abc".
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = LocalName(child);
    if (name == "t") text += child.text().get();
    else if (name == "r") AppendStringText(child, text);
  }
}

// Cells refer to a shared string by its position among the <si> elements, so every <si> pushes an
// entry, even an empty one; this keeps the indices aligned. When the workbook has no
// shared-strings part, the list is empty.
StaError ReadSharedStrings(const Package& package, const std::string& part, std::vector<std::string>& strings,
                           std::string* detail) {
  strings.clear();
  if (part.empty()) return StaError::kOk;
  pugi::xml_document document;
  xlsx::PartBytes storage;
  if (const StaError status = ParsePart(package, part, document, storage, detail); status != StaError::kOk)
    return status;
  const pugi::xml_node root = document.document_element();
  for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element || LocalName(item) != "si") continue;
    std::string text;
    AppendStringText(item, text);
    strings.push_back(std::move(text));
  }
  return StaError::kOk;
}

// The workbook's first worksheet: its parts, its XML and its cells.
struct OpenedWorkbook {
  // `package` reads the parts from the bytes it was opened on; `sheetXml` holds the first
  // worksheet inflated, which is what ReadSheet scans and what an edit splices into.
  Package package;
  WorkbookParts parts;
  xlsx::PartBytes sheetXml;
};

// The steps run in a fixed order: open the package, find its parts, read the shared strings,
// inflate the sheet, scan it. The strings are local, so they are freed on return. `layout` may be
// null when only values are wanted, and the sheet name is set only once every step has succeeded.
StaError OpenWorkbook(std::string_view bytes, xlsx::Package::Use use, OpenedWorkbook& workbook,
                      Dataset& dataset, xlsx::SheetLayout* layout, std::string* detail) {
  if (const StaError status = workbook.package.Open(bytes, detail, use); status != StaError::kOk)
    return status;
  if (const StaError status = FindParts(workbook.package, workbook.parts, detail); status != StaError::kOk)
    return status;
  std::vector<std::string> strings;
  if (const StaError status = ReadSharedStrings(workbook.package, workbook.parts.sharedStrings, strings, detail);
      status != StaError::kOk) {
    return status;
  }
  if (const StaError status = workbook.package.Read(workbook.parts.sheet, workbook.sheetXml, detail);
      status != StaError::kOk) {
    return status;
  }
  if (const StaError status = xlsx::ReadSheet(View(workbook.sheetXml), strings, dataset, layout, detail);
      status != StaError::kOk) {
    return status;
  }
  dataset.sheetName = workbook.parts.sheetName;
  return StaError::kOk;
}

// --- Writing -------------------------------------------------------------------------------------

class CellWriter final {
 public:
  // `prefix_` is written directly before each element name, so added cells use the prefix the
  // sheet already uses. A non-empty prefix therefore carries its own colon; a new sheet uses the
  // default namespace, with "".
  explicit CellWriter(std::string prefix) : prefix_(std::move(prefix)) {}

  template <class Out>
  void Text(Out& out, std::int32_t column, std::int32_t row, std::string_view text) const {
    out += '<';
    out += prefix_;
    out += "c r=\"";
    Reference(out, column, row);
    out += "\" t=\"inlineStr\"><";
    out += prefix_;
    out += "is><";
    out += prefix_;
    // Leading or trailing spaces, newlines or tabs get xml:space="preserve" so that readers keep
    // them. Reading keeps them as well, through parse_ws_pcdata.
    const bool spaces = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\n' ||
                                          text.back() == '\n' || text.front() == '\t' || text.back() == '\t');
    out += spaces ? "t xml:space=\"preserve\">" : "t>";
    AppendEscaped(text, out);
    out += "</";
    out += prefix_;
    out += "t></";
    out += prefix_;
    out += "is></";
    out += prefix_;
    out += "c>";
  }

  template <class Out>
  void Number(Out& out, std::int32_t column, std::int32_t row, double value) const {
    out += '<';
    out += prefix_;
    out += "c r=\"";
    Reference(out, column, row);
    out += "\"><";
    out += prefix_;
    out += "v>";
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    out += "</";
    out += prefix_;
    out += "v></";
    out += prefix_;
    out += "c>";
  }

  // The cell of a column in a case; nothing for a missing value.
  template <class Out>
  void Value(Out& out, std::int32_t column, std::int32_t row, const Column& data, std::size_t index) const {
    if (data.kind == ColumnKind::Text) {
      if (!data.texts[index].empty()) Text(out, column, row, data.texts[index]);
    } else if (!std::isnan(data.numbers[index])) {
      Number(out, column, row, data.numbers[index]);
    }
  }

  template <class Out>
  void RowStart(Out& out, std::int32_t row) const {
    out += '<';
    out += prefix_;
    out += "row r=\"";
    out += std::to_string(row);
    out += "\">";
  }
  template <class Out>
  void RowEnd(Out& out) const {
    out += "</";
    out += prefix_;
    out += "row>";
  }

  template <class Out>
  static void Reference(Out& out, std::int32_t column, std::int32_t row) {
    out += xlsx::ColumnLetters(column);
    out += std::to_string(row);
  }

 private:
  std::string prefix_;
};

// "A1:F21" covering the old dimension and the new cells.
std::string Dimension(std::string_view old, std::int32_t lastColumn, std::int32_t lastRow) {
  // Starts from A1 unless the old ref parses. For example, old "A1:C10" with lastColumn 5 and
  // lastRow 12 grows to column 5 and row 12. A single-cell old ref "B2", with lastColumn 4 and
  // lastRow 3, keeps B2 as its first corner and 4 and 3 as its last.
  std::int32_t firstColumn = 1;
  std::int32_t firstRow = 1;
  const std::size_t colon = old.find(':');
  std::int32_t column = 0;
  std::int32_t row = 0;
  if (xlsx::ParseCellReference(old.substr(0, colon), column, row) && column > 0 && row > 0) {
    firstColumn = column;
    firstRow = row;
    if (colon == std::string_view::npos) {
      lastColumn = std::max(lastColumn, column);
      lastRow = std::max(lastRow, row);
    } else if (xlsx::ParseCellReference(old.substr(colon + 1), column, row) && column > 0 && row > 0) {
      lastColumn = std::max(lastColumn, column);
      lastRow = std::max(lastRow, row);
    }
  }
  std::string text;
  // std::min keeps the first corner from lying beyond the last one.
  CellWriter::Reference(text, std::min(firstColumn, lastColumn), std::min(firstRow, lastRow));
  text += ':';
  CellWriter::Reference(text, lastColumn, lastRow);
  return text;
}

// The original sheet (what `edited` splices into) with the new columns' cells at the ends of its
// rows, the new cases as rows after its last, and its dimension grown: nothing else of it changes.
StaError EditSheet(const Dataset& dataset, const Dataset& before, const xlsx::SheetLayout& layout,
                   xlsx::SplicedText& edited, std::string* detail) {
  // CheckOnlyAdded limits an edit to columns and cases added after those of `before`. Anything
  // else is refused before a byte is written.
  if (const StaError status = CheckShape(dataset, "a workbook needs a column", detail); status != StaError::kOk)
    return status;
  if (const StaError status = xlsx::CheckOnlyAdded(dataset, before, detail); status != StaError::kOk) return status;
  const std::size_t kept = before.columns.size();
  const std::size_t keptCases = std::size_t(before.caseCount);
  // Kept columns stay in the sheet columns they were read from. New ones take the columns right
  // after the sheet's last: for layout.columns {1, 2, 4}, two new columns go to 5 and 6.
  std::vector<std::int32_t> sheetColumn = layout.columns;
  const std::int32_t firstFree = layout.lastColumn + 1;
  for (std::size_t c = kept; c < dataset.columns.size(); ++c) sheetColumn.push_back(firstFree + std::int32_t(c - kept));
  std::size_t newRows = 0;
  // Only new cases that hold some value get a row. lastRow is the sheet's last row plus that
  // count.
  for (std::size_t i = keptCases; i < std::size_t(dataset.caseCount); ++i) newRows += HasValue(dataset, i) ? 1 : 0;
  const std::int64_t lastRow = std::int64_t(layout.lastRow) + std::int64_t(newRows);
  if (const StaError status = CheckWritable(dataset, kept, keptCases, sheetColumn.back(), lastRow, detail);
      status != StaError::kOk) {
    return status;
  }
  const std::string_view xml = edited.Original();
  const CellWriter writer(layout.prefix);
  // Room for what is added, no more.
  constexpr std::size_t kCellBytes = 48;  // <c r="XFD1048576"><v>-1.2345678901234567e-300</v></c>
  const std::size_t addedColumns = dataset.columns.size() - kept;
  LargeText& added = edited.Added();
  // Both reserves follow the edit's shape. There is a copy and an insert at the header's end and
  // at each kept case's row end, a few more for the dimension and sheetData, and kCellBytes for
  // each added cell with 32 bytes for each new row's tags.
  edited.Reserve(2 * (keptCases + 2) + 4);
  added.reserve((keptCases + 1) * addedColumns * kCellBytes +
                newRows * (32 + dataset.columns.size() * kCellBytes) + 4096);
  bool disordered = false;  // a dimension after the cells, say: the sheet is not what it must be
  // KeepUpTo runs before `|| disordered`, so a copy is never skipped once a fault has been seen.
  // The fault flag only ever goes from false to true.
  const auto copyTo = [&](std::size_t offset) { disordered = !edited.KeepUpTo(offset) || disordered; };
  // The dimension grows only when cells are added: a sheet we add nothing to keeps every byte.
  const bool adding = dataset.columns.size() > kept || newRows > 0;
  // A zero dimensionEnd is taken as a sheet without a dimension, and none is added then.
  if (layout.dimensionEnd != 0 && adding) {
    copyTo(layout.dimensionBegin);
    added += Dimension(xml.substr(layout.dimensionBegin, layout.dimensionEnd - layout.dimensionBegin),
                       std::max(sheetColumn.back(), layout.lastColumn), std::int32_t(lastRow));
    // The old ref's text between dimensionBegin and dimensionEnd is skipped; the grown ref written
    // just before it stands in its place.
    edited.SkipTo(layout.dimensionEnd);
  }
  if (dataset.columns.size() > kept) {
    // New cells go at the end of the header row and of each kept case's row. Since their columns
    // lie right of layout.lastColumn, each row's cells stay in column order.
    copyTo(layout.header.end);
    for (std::size_t c = kept; c < dataset.columns.size(); ++c)
      writer.Text(added, sheetColumn[c], layout.header.row, dataset.columns[c].name);
    for (std::size_t i = 0; i < keptCases; ++i) {
      // layout.cases[i] is where kept case i's row ends and which sheet row it is, so a case keeps
      // its own row even when rows were skipped or numbered with gaps.
      copyTo(layout.cases[i].end);
      for (std::size_t c = kept; c < dataset.columns.size(); ++c)
        writer.Value(added, sheetColumn[c], layout.cases[i].row, dataset.columns[c], i);
    }
  }
  if (newRows > 0) {
    copyTo(layout.sheetDataEnd);
    // A self-closed <sheetData/> is opened here and closed after the new rows, since rows cannot
    // go inside an empty element.
    if (layout.sheetDataEmptyEnd != 0) {  // <sheetData/> becomes an element with rows
      added += '<' + layout.prefix + "sheetData>";
      edited.SkipTo(layout.sheetDataEmptyEnd);
    }
    std::int32_t row = layout.lastRow;
    for (std::size_t i = keptCases; i < std::size_t(dataset.caseCount); ++i) {
      // New rows are numbered consecutively over the cases that have values. For example, with
      // lastRow 10 and three new cases where the middle one is empty, rows 11 and 12 are written.
      if (!HasValue(dataset, i)) continue;  // a row without values would hold no case
      writer.RowStart(added, ++row);
      for (std::size_t c = 0; c < dataset.columns.size(); ++c)
        writer.Value(added, sheetColumn[c], row, dataset.columns[c], i);
      writer.RowEnd(added);
    }
    if (layout.sheetDataEmptyEnd != 0) added += "</" + layout.prefix + "sheetData>";
  }
  // The rest of the original is kept as is; the order fault is reported only once every copy has
  // been attempted.
  copyTo(xml.size());
  if (disordered) return Fail(StaError::kCorrupt, detail, "the first worksheet: its parts out of order");
  return StaError::kOk;
}

// The sheet `xml` edited for `dataset` and deflated; `unchanged` when nothing is added. The sheet's
// text is let go of afterwards: what it was is in the deflated bytes.
StaError EditAndDeflate(const Dataset& dataset, Dataset& before, const xlsx::SheetLayout& layout,
                        xlsx::PartBytes& xml, xlsx::DeflatedText& deflated, bool& unchanged, std::string* detail) {
  {
    // `edited` views `xml`, so it lives in this inner block and is gone before `xml` is released
    // below.
    xlsx::SplicedText edited(View(xml));
    const StaError status = EditSheet(dataset, before, layout, edited, detail);
    // Swapping with a temporary frees `before`'s columns at once, whether the edit succeeded or
    // failed; the check that used them is done.
    Dataset().columns.swap(before.columns);  // what it was is checked: its memory goes
    if (status != StaError::kOk) return status;
    unchanged = edited.IsOriginal();
    // When nothing was added, `xml` is kept and no deflated text is made; the caller writes the
    // original bytes unchanged.
    if (unchanged) return StaError::kOk;
    if (const StaError deflatedStatus = deflated.Deflate(edited, detail); deflatedStatus != StaError::kOk)
      return deflatedStatus;
  }
  // Frees the inflated sheet, whose edited form now exists only deflated.
  xlsx::PartBytes().swap(xml);
  return StaError::kOk;
}

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace bound to "r" and as the stem of relationship type URIs; FindParts
// matches those types by their "/officeDocument" and "/worksheet" endings.
constexpr const char* kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A new workbook of one worksheet: the names in its first row, a case in each row after it.
StaError NewWorkbook(const Dataset& dataset, std::string& bytes, std::string* detail) {
  if (const StaError status = CheckShape(dataset, "a workbook needs a column", detail); status != StaError::kOk)
    return status;
  // One row for the header plus one for each case with a value: three cases, one of them all
  // missing, give 3 rows.
  std::size_t rows = 1;
  for (std::size_t i = 0; i < std::size_t(dataset.caseCount); ++i) rows += HasValue(dataset, i) ? 1 : 0;
  // The column count is capped at kMaxColumns + 1 before the cast to int32, so a huge count cannot
  // wrap around and still goes past the limit.
  if (const StaError status = CheckWritable(dataset, 0, 0, std::int32_t(std::min<std::size_t>(dataset.columns.size(),
                                                                                              xlsx::kMaxColumns + 1)),
                                            std::int64_t(rows), detail);
      status != StaError::kOk) {
    return status;
  }
  const std::string sheetName = xlsx::NewSheetName(dataset);
  std::string sheet = kXmlDeclaration;
  sheet += std::string("<worksheet xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipTypes + "\">";
  const std::int32_t columns = std::int32_t(dataset.columns.size());
  sheet += "<dimension ref=\"A1";
  // A sheet of one column and only the header row has the dimension "A1" alone, rather than a
  // range.
  if (columns > 1 || rows > 1) {
    sheet += ':';
    CellWriter::Reference(sheet, columns, std::int32_t(rows));
  }
  sheet += "\"/><sheetData>";
  const CellWriter writer("");
  writer.RowStart(sheet, 1);
  for (std::int32_t c = 0; c < columns; ++c) writer.Text(sheet, c + 1, 1, dataset.columns[std::size_t(c)].name);
  writer.RowEnd(sheet);
  std::int32_t row = 1;
  for (std::size_t i = 0; i < std::size_t(dataset.caseCount); ++i) {
    if (!HasValue(dataset, i)) continue;
    writer.RowStart(sheet, ++row);
    for (std::int32_t c = 0; c < columns; ++c) writer.Value(sheet, c + 1, row, dataset.columns[std::size_t(c)], i);
    writer.RowEnd(sheet);
  }
  sheet += "</sheetData></worksheet>";

  // The sheet name goes into an attribute of the workbook part, so it is escaped first.
  std::string escapedName;
  AppendEscaped(sheetName, escapedName);
  // Defaults cover every .rels and .xml part, and overrides give the workbook, the sheet and the
  // styles their specific content types.
  const std::string types = std::string(kXmlDeclaration) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>";
  // rId1 here is the relationship FindParts looks for by its "/officeDocument" type, leading to
  // "xl/workbook.xml".
  const std::string packageRelationships = std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + kRelationshipTypes + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  // The sheet's r:id "rId1" refers to the workbook's own relationships part; that is a different
  // file from the package's, so the same id does not clash.
  const std::string workbook = std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNamespace +
      "\" xmlns:r=\"" + kRelationshipTypes + "\"><sheets><sheet name=\"" + escapedName +
      "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string workbookRelationships = std::string(kXmlDeclaration) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + kRelationshipTypes + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + kRelationshipTypes + "/styles\" Target=\"styles.xml\"/>"
      "</Relationships>";
  // A minimal stylesheet: one font, two fills, one border and one cell format at index 0, which
  // every written cell uses since none has a style attribute.
  const std::string styles = std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace + "\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>";
  // The parts named here agree with the overrides and the relationship targets above; a new
  // package is made of exactly these six.
  return xlsx::NewPackage({{"[Content_Types].xml", types},
                           {"_rels/.rels", packageRelationships},
                           {"xl/workbook.xml", workbook},
                           {"xl/_rels/workbook.xml.rels", workbookRelationships},
                           {"xl/styles.xml", styles},
                           {"xl/worksheets/sheet1.xml", sheet}},
                          bytes, detail);
}

// The worksheet of the workbook read last from a file, as it was found: its XML inflated, where
// its rows end and its cells. A series run reads the workbook, then writes it back with results
// added, and the whole-file store hands the writer the file's bytes as they are at that moment;
// when those are the bytes read, the sheet need not be inflated and scanned a second time. The
// bytes are known by their size and hash, taken when they were read.
struct ReadSheetCache {
  // `size` and `hash` identify the bytes read. A later write recalls the entry only when the bytes
  // it is given match both.
  std::size_t size = 0;
  std::size_t hash = 0;
  bool filled = false;
  WorkbookParts parts;
  xlsx::PartBytes sheetXml;
  xlsx::SheetLayout layout;
  // The dataset as read, which CheckOnlyAdded compares a commit's dataset against.
  Dataset before;
  // The edit made ahead for a dataset (PrepareXlsxEdit): the new sheet deflated, or why it could
  // not be made; the sheet's text and `before` are let go of then.
  const Dataset* preparedFor = nullptr;
  StaError prepared = StaError::kOk;
  std::string preparedDetail;
  bool unchanged = false;  // nothing added: the package stays as it is
  std::unique_ptr<xlsx::DeflatedText> deflated;
};

// Guards the one cache of LastSheetRead. Every function that reads or changes it takes this lock.
std::mutex cacheLock;
// A function-local static, so there is one cache per process. Reading another workbook replaces
// it, and only the last one read can be recalled.
ReadSheetCache& LastSheetRead() {
  static ReadSheetCache cache;
  return cache;
}

// A package's bytes known by their end: a zip's central directory, which is there, holds the
// CRC-32, size and time of every part, so another package (or the same with any part changed)
// ends otherwise. Hashing the whole file twice would cost a series run more than the rest of
// what it keeps.
std::size_t HashBytes(std::string_view bytes) {
  // Only the last 64 KiB (65,536 bytes) are hashed, or the whole of a shorter file. A
  // 1,000,000-byte file hashes bytes 934,464 onward, and its size is compared as well.
  constexpr std::size_t kTail = std::size_t{1} << 16;
  return std::hash<std::string_view>{}(bytes.substr(bytes.size() - std::min(bytes.size(), kTail)));
}

// Keeps what was read of the workbook in `bytes` for its writing back.
void RememberSheet(std::string_view bytes, OpenedWorkbook& workbook, xlsx::SheetLayout& layout,
                   const Dataset& dataset) {
  // The entry is built outside the lock. Since `fresh` is declared before the lock guard, the
  // entry it swaps out is destroyed only after the lock is released.
  ReadSheetCache fresh;
  fresh.size = bytes.size();
  fresh.hash = HashBytes(bytes);
  fresh.parts = workbook.parts;
  // The sheet's text moves into the cache by swap, so `workbook` is left without it, while the
  // dataset is copied because the caller still returns it.
  fresh.sheetXml.swap(workbook.sheetXml);
  fresh.layout = std::move(layout);
  fresh.before = dataset;
  fresh.filled = true;
  const std::lock_guard<std::mutex> lock(cacheLock);
  std::swap(LastSheetRead(), fresh);
}

// What was kept of the workbook in `bytes`, taken out of the cache; false when it holds another.
bool RecallSheet(std::string_view bytes, ReadSheetCache& found) {
  const std::lock_guard<std::mutex> lock(cacheLock);
  ReadSheetCache& cache = LastSheetRead();
  // The entry is taken out and the cache is emptied, so a second recall of the same bytes fails.
  if (!cache.filled || cache.size != bytes.size() || cache.hash != HashBytes(bytes)) return false;
  std::swap(cache, found);
  cache = ReadSheetCache();
  return true;
}

void ForgetSheet() {
  // Declared before the lock, so the old entry is freed after the lock is released.
  ReadSheetCache gone;
  const std::lock_guard<std::mutex> lock(cacheLock);
  std::swap(LastSheetRead(), gone);
}

}  // namespace

// Reads a workbook's bytes without a layout and without touching the cache. `dataset` is replaced
// only on success, and running out of memory becomes kOutOfMemory.
StaError ParseXlsx(std::string_view bytes, Dataset& dataset, std::string* detail) {
  try {
    OpenedWorkbook workbook;
    Dataset read;
    if (const StaError status =
            OpenWorkbook(bytes, xlsx::Package::Use::kRead, workbook, read, nullptr, detail);
        status != StaError::kOk)
      return status;
    dataset = std::move(read);
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the workbook does not fit into memory");
  }
}

// Clears the cache only when an edit was prepared. A plain read stays for the next write to use; a
// prepared edit has already released the sheet's text and cannot be reused for another dataset.
void ForgetPreparedXlsxEdit() {
  ReadSheetCache gone;
  const std::lock_guard<std::mutex> lock(cacheLock);
  if (LastSheetRead().preparedFor != nullptr) std::swap(LastSheetRead(), gone);
}

// Does nothing without a cached read or when an edit is already prepared. The edit runs under the
// lock and uses up the cache's `before` and sheet text. Its result, a failure included, waits in
// the cache for FormatXlsx to deliver.
void PrepareXlsxEdit(const Dataset& dataset) {
  const std::lock_guard<std::mutex> lock(cacheLock);
  ReadSheetCache& cache = LastSheetRead();
  if (!cache.filled || cache.preparedFor != nullptr) return;
  try {
    cache.deflated = std::make_unique<xlsx::DeflatedText>();
    cache.prepared = EditAndDeflate(dataset, cache.before, cache.layout, cache.sheetXml, *cache.deflated,
                                    cache.unchanged, &cache.preparedDetail);
  } catch (const std::bad_alloc&) {
    cache.prepared = StaError::kOutOfMemory;
    cache.preparedDetail = "the workbook does not fit into memory";
  }
  cache.preparedFor = &dataset;
}

// Four paths. Empty `original` builds a new workbook. An edit prepared for this very dataset is
// delivered as it is. A cached read not yet prepared saves inflating and scanning the sheet again.
// Anything else reads the workbook anew from `original`.
StaError FormatXlsx(const Dataset& dataset, std::string& bytes, std::string* detail, std::string_view original) {
  try {
    if (original.empty()) return NewWorkbook(dataset, bytes, detail);
    OpenedWorkbook workbook;
    Dataset before;
    xlsx::SheetLayout layout;
    ReadSheetCache cached;
    bool recalled = RecallSheet(original, cached);
    if (recalled && cached.preparedFor == &dataset) {
      if (cached.prepared != StaError::kOk) return Fail(cached.prepared, detail, cached.preparedDetail);
      // Nothing was added, so the file's bytes are written back exactly as they were.
      if (cached.unchanged) {
        bytes.assign(original);
        return StaError::kOk;
      }
      if (const StaError status = workbook.package.Open(original, detail); status != StaError::kOk) return status;
      return workbook.package.ReplaceAndWrite(cached.parts.sheet, *cached.deflated, bytes, detail);
    }
    // Made ahead for another dataset, the sheet's text is gone: the workbook is read anew.
    recalled = recalled && cached.preparedFor == nullptr;
    if (recalled) {
      if (const StaError status = workbook.package.Open(original, detail); status != StaError::kOk) return status;
      // Only the package's directory is opened; the parts, sheet text, layout and dataset come
      // from the cache instead of being read again.
      workbook.parts = std::move(cached.parts);
      workbook.sheetXml.swap(cached.sheetXml);
      layout = std::move(cached.layout);
      before = std::move(cached.before);
    } else if (const StaError status =
                   OpenWorkbook(original, xlsx::Package::Use::kWrite, workbook, before, &layout, detail);
               status != StaError::kOk) {
      return status;
    }
    xlsx::DeflatedText deflated;
    bool unchanged = false;
    if (const StaError status = EditAndDeflate(dataset, before, layout, workbook.sheetXml, deflated, unchanged, detail);
        status != StaError::kOk) {
      return status;
    }
    // Nothing was added: the workbook keeps every byte it had.
    if (unchanged) {
      bytes.assign(original);
      return StaError::kOk;
    }
    return workbook.package.ReplaceAndWrite(workbook.parts.sheet, deflated, bytes, detail);
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "the workbook does not fit into memory");
  }
}

// The bytes read, with their identity, are what a later commit compares against. A commit that
// reads the same bytes again then recalls the sheet from the cache.
StaError ReadXlsxFile(const std::string& path, Dataset& dataset, std::string* detail, FileIdentity* identity) {
  LargeText bytes;
  if (const StaError status = ReadWholeFile(path, bytes, detail, identity); status != StaError::kOk) return status;
  // Drops the previous workbook's entry before this one is inflated, so the two are never in
  // memory together. On failure the cache stays empty.
  ForgetSheet();
  try {
    const std::string_view view(bytes.data(), bytes.size());
    OpenedWorkbook workbook;
    Dataset read;
    xlsx::SheetLayout layout;
    if (const StaError status =
            OpenWorkbook(view, xlsx::Package::Use::kRead, workbook, read, &layout, detail);
        status != StaError::kOk)
      return status;
    RememberSheet(view, workbook, layout, read);
    dataset = std::move(read);
    return StaError::kOk;
  } catch (const std::bad_alloc&) {
    ForgetSheet();
    return Fail(StaError::kOutOfMemory, detail, "the workbook does not fit into memory");
  }
}

StaError WriteXlsxFile(const std::string& path, const Dataset& dataset, std::string* detail, FileIdentity* written,
                       std::string_view original, const CommitRule& rule) {
  std::string bytes;
  // The whole package is built in memory first; only then is the file written, under `rule`, by
  // WriteFileAtomically.
  if (const StaError status = FormatXlsx(dataset, bytes, detail, original); status != StaError::kOk) return status;
  return WriteFileAtomically(path, bytes, detail, written, rule);
}

}  // namespace meresszim::statfile
