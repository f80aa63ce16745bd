// Excel workbooks as designs and result files, checked by the programs that read them: openpyxl
// makes a design (formatted "0", so that 12,5 shows as 13), LibreOffice saves it again in its
// own way (shared strings, cached formula values); the series runner runs each twice; openpyxl
// finds every other part of the package and every old cell unchanged and "EREDMENY" and
// "EREDMENY2" holding exactly our doubles, R's readxl reads the same bits, and LibreOffice under
// a Hungarian locale opens the result and reads every value. A result file created as .xlsx or .ods
// is read back the same way, and so is a design LibreOffice saved as .ods. A spreadsheet format we
// cannot read is refused with what to do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "openfile/open_file.h"
#include "openfile/result_file.h"
#include "runner.h"
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"
#include "statfile/statfile_internal.h"
#include "statfile/whole_file_store.h"
#include "statfile/xlsx_file.h"
#include "support/peer_programs.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

namespace fs = std::filesystem;

// Prints the named columns of the first sheet as "%a" texts, one value a line, column by column.
constexpr const char* kReadxl = R"R(
suppressPackageStartupMessages(library(readxl))
args <- commandArgs(trailingOnly = TRUE)
d <- as.data.frame(read_excel(args[1], sheet = 1, .name_repair = "minimal"))
for (column in args[-1]) {
  index <- if (grepl("^[0-9]+$", column)) as.integer(column) else match(column, names(d))
  cat(sprintf("%a", as.double(d[[index]])), sep = "\n")
}
)R";

const std::vector<double> kFactors[3] = {{12.5, 240, 120.5, 1.0 / 3}, {227.5, 490, 350.25, 400}, {60.25, 100, 50, 0.0025}};

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// A number as LibreOffice's flat files hold it: 15 significant digits, compared as such (the bits
// are compared by openpyxl and readxl).
std::string Json(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

bool HasOpenpyxl() { return Runs("/usr/bin/python3 -c 'import openpyxl'"); }
bool HasReadxl() { return Runs("Rscript -e 'library(readxl)'"); }

// What the check scripts expect of the two result columns: {"added": {"EREDMENY": ["%a", …], …}}.
std::string AddedJson(const std::vector<double>& first, const std::vector<double>& second) {
  std::string json = "{\"added\": {";
  const std::pair<const char*, const std::vector<double>*> columns[] = {{"EREDMENY", &first}, {"EREDMENY2", &second}};
  for (const auto& [name, values] : columns) {
    json += std::string(name == columns[0].first ? "" : ", ") + "\"" + name + "\": [";
    for (std::size_t i = 0; i < values->size(); ++i) json += (i ? ", \"" : "\"") + Hex((*values)[i]) + "\"";
    json += "]";
  }
  return json + "}}";
}

// Every value of workbooks.py's design after two runs, as LibreOffice holds it: the formula's
// sums, the booleans (as 1 and 0), the merged note and its covered cells, our two columns.
std::string DesignRows(const std::vector<double>& first, const std::vector<double>& second) {
  std::string rows = "[[\"Futás\", \"Hőmérséklet\", \"Idő\", \"Nyomás\", \"Összeg\", \"Kész\", null, "
                     "\"Megjegyzés a tervhez\", null, \"EREDMENY\", \"EREDMENY2\"]";
  const char* labels[] = {"f1", "f2", "f3", "f4"};
  for (std::size_t i = 0; i < 4; ++i) {
    rows += ", [\"" + std::string(labels[i]) + "\", " + Json(kFactors[0][i]) + ", " + Json(kFactors[1][i]) + ", " +
            Json(kFactors[2][i]) + ", " + Json(kFactors[0][i] + kFactors[1][i]) + ", " + (i % 2 == 0 ? "1" : "0") +
            ", null, null, null, " + Json(first[i]) + ", " + Json(second[i]) + "]";
  }
  return rows + "]";
}

class WorkbooksTest : public testing::Test {
 protected:

  std::string Script() const { return std::string(MERESSZIM_TEST_SUPPORT_DIR) + "/workbooks.py"; }

  // The values of a variable, as the library reads them.
  static std::vector<double> Column(const std::string& path, const std::string& name) {
    std::vector<double> values;
    const StaHandle h = StaOpenFile(path.c_str());
    EXPECT_NE(h, 0) << path;
    for (std::int16_t v = 1; v <= StaGetNVars(h); ++v) {
      std::string found;
      StaGetVarFullName(h, v, &found);
      if (found != name) continue;
      for (std::int32_t i = 1; i <= StaGetNCases(h); ++i) {
        double value = 0;
        StaGetData(h, v, i, &value);
        values.push_back(value);
      }
    }
    StaCloseFile(h);
    return values;
  }

  // What R's readxl reads of the columns (by name, or by position from 1), a "%a" text a line.
  std::string Readxl(const std::string& path, const std::vector<std::string>& columns) {
    const std::string script = dir_.MakeFile("readxl.R", kReadxl);
    std::string arguments;
    for (const std::string& column : columns) arguments += " '" + column + "'";
    const CommandOutput read = RunLogged("Rscript " + script + " '" + path + "'" + arguments, dir_.Path("readxl.log"));
    EXPECT_EQ(read.status, 0) << read.text;
    return read.text;
  }

  // readxl reads `columns` of `path` as `before` (its text of them) followed by `added`.
  void ExpectReadxlReads(const std::string& path, const std::vector<std::string>& columns, const std::string& before,
                         const std::vector<std::vector<double>>& added) {
    std::string want = before;
    for (const auto& column : added)
      for (const double value : column) want += Hex(value) + "\n";
    EXPECT_EQ(Readxl(path, columns), want);
  }

  // LibreOffice under hu_HU.UTF-8 opens the workbook and reads `rows` (JSON) from its first sheet.
  void ExpectLibreOfficeReads(const std::string& path, const std::string& rows) {
    const bool ods = fs::path(path).extension() == ".ods";
    if (!HasLibreOffice() || !HasHungarianLocale()) {
      std::printf("LibreOffice or the hu_HU.UTF-8 locale is missing: not checked\n");
      return;
    }
    const std::string folder = dir_.Path("lo-read");
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(LibreOfficeToFods(path, ods ? "calc8" : "Calc MS Excel 2007 XML", folder)) << path;
    const std::string fods = folder + "/" + fs::path(path).stem().string() + ".fods";
    const std::string expected = dir_.MakeFile("lo-expected.json", rows);
    const CommandOutput compared = RunLogged(
        "/usr/bin/python3 " + std::string(MERESSZIM_TEST_SUPPORT_DIR) + "/fods_cells.py '" + fods + "' " + expected +
            " 15",
        dir_.Path("fods.log"));
    EXPECT_EQ(compared.status, 0) << compared.text;
  }

  TempDir dir_;
};

TEST_F(WorkbooksTest, DesignsOfOpenpyxlAndLibreOfficeRunTwiceAndOtherProgramsReadThemBack) {
  if (!HasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  const std::string made = dir_.Path("made");
  fs::create_directories(made);
  ASSERT_TRUE(Runs("/usr/bin/python3 " + Script() + " make " + made));
  std::vector<std::string> designs = {made + "/openpyxl.xlsx"};
  if (HasLibreOffice()) {
    const std::string saved = dir_.Path("made", "libreoffice");
    fs::create_directories(saved);
    ASSERT_TRUE(Runs("HOME='" + saved + "' soffice --headless --norestore -env:UserInstallation=file://" + saved +
                     "/profile --convert-to xlsx --outdir '" + saved + "' '" + designs[0] + "'"));
    fs::rename(saved + "/openpyxl.xlsx", made + "/libreoffice.xlsx");
    designs.push_back(made + "/libreoffice.xlsx");
  } else {
    std::printf("LibreOffice is not installed: only openpyxl's workbook is run\n");
  }
  for (const std::string& original : designs) {
    const std::string name = fs::path(original).filename().string();
    SCOPED_TRACE(name);
    const std::string design = dir_.File(name);
    fs::copy_file(original, design);
    const std::string factorsBefore = HasReadxl() ? Readxl(original, {"2", "3", "4"}) : "";
    for (const char* result : {"EREDMENY", "EREDMENY2"}) {
      std::ostringstream out;
      std::ostringstream err;
      ASSERT_EQ(RunSeriesCommand({design, "--first-column", "1"}, ModelConfiguration(), out, err, false), kRunnerSuccess)
          << err.str();
      EXPECT_NE(err.str().find("„Terv”"), std::string::npos) << err.str();  // the sheet it read
      if (std::string(result) != "EREDMENY") {
        EXPECT_NE(out.str().find(result), std::string::npos) << out.str();
      }
    }
    const std::vector<double> first = Column(design, "EREDMENY");
    const std::vector<double> second = Column(design, "EREDMENY2");
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);

    const std::string expectedFile = dir_.MakeFile(name + ".json", AddedJson(first, second));
    const CommandOutput checked = RunLogged(
        "/usr/bin/python3 " + Script() + " check '" + original + "' '" + design + "' " + expectedFile,
        dir_.Path("check.log"));
    EXPECT_EQ(checked.status, 0) << checked.text;

    if (HasReadxl()) {
      // LibreOffice saved 1/3 with 15 digits: the factors are compared with the design as it was.
      EXPECT_EQ(factorsBefore.substr(0, factorsBefore.find('\n')), Hex(12.5));
      ExpectReadxlReads(design, {"2", "3", "4", "EREDMENY", "EREDMENY2"}, factorsBefore, {first, second});
    } else {
      std::printf("R's readxl is not installed: not checked\n");
    }

    ExpectLibreOfficeReads(design, DesignRows(first, second));
  }
}

TEST_F(WorkbooksTest, AResultFileCreatedAsAWorkbookHoldsEveryMeasurement) {
  for (const char* name : {"eredmeny.xlsx", "eredmeny.ods"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_.File(name);
    OpenFileSlot slot;
    ASSERT_EQ(CreateResultFileAt(slot, path, 3, {}, ',').outcome, OpenOutcome::Opened);
    const std::vector<std::vector<double>> factors = {{12.5, 227.5, 60.25}, {240, 490, 100}, {1.0 / 3, 400, 0.0025}};
    const std::vector<double> results = {596.9119730000001, 0.1, -1e-300};
    for (std::size_t i = 0; i < factors.size(); ++i) {
      ASSERT_EQ(RecordMeasurement(slot, factors[i], results[i]), RecordOutcome::Recorded);
      // Durable after each: the file on the disk holds the measurements so far.
      statfile::Dataset onDisk;
      ASSERT_EQ(statfile::ReadExchangeFile(path, *statfile::FormatOfPath(path), onDisk, nullptr), StaError::kOk);
      EXPECT_EQ(onDisk.caseCount, std::int32_t(i + 1));
    }
    ASSERT_EQ(CloseSlot(slot), 0);
    // Nothing beside it: no temporary, no lock file.
    EXPECT_FALSE(fs::exists(dir_.File(std::string(".~lock.") + name + "#")));
    for (const auto& entry : fs::directory_iterator(dir_.Path("Adatok")))
      EXPECT_EQ(entry.path().filename().string().find(".eredmeny"), std::string::npos) << entry.path();

    std::vector<std::vector<double>> columns(4);
    std::string rows = "[[\"X1\", \"X2\", \"X3\", \"EREDMENY\"]";
    for (std::size_t i = 0; i < factors.size(); ++i) {
      rows += ", [";
      for (std::size_t c = 0; c < 3; ++c) {
        columns[c].push_back(factors[i][c]);
        rows += Json(factors[i][c]) + ", ";
      }
      columns[3].push_back(results[i]);
      rows += Json(results[i]) + "]";
    }
    if (HasReadxl() && fs::path(path).extension() == ".xlsx")
      ExpectReadxlReads(path, {"X1", "X2", "X3", "EREDMENY"}, "", columns);
    ExpectLibreOfficeReads(path, rows + "]");
    EXPECT_EQ(Column(path, "EREDMENY"), results);
  }
}

// LibreOffice's own format: the design saved by LibreOffice as .ods (styles, number formats that
// round on display, formulas, merged cells, a defined name, a database range, a second sheet) is
// run twice; every other part of the package and every other sheet stay as they were, every old
// cell is unchanged, the results are bit-exact, and LibreOffice under a Hungarian locale reads
// every value.
TEST_F(WorkbooksTest, ADesignSavedByLibreOfficeAsOdsRunsTwiceAndLibreOfficeReadsItBack) {
  if (!HasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  if (!HasLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string made = dir_.Path("made");
  fs::create_directories(made);
  ASSERT_TRUE(Runs("/usr/bin/python3 " + Script() + " make " + made));
  ASSERT_TRUE(Runs("HOME='" + made + "' soffice --headless --norestore -env:UserInstallation=file://" + made +
                   "/profile --convert-to ods --outdir '" + made + "' '" + made + "/openpyxl.xlsx'"));
  const std::string original = made + "/openpyxl.ods";
  const std::string design = dir_.File("terv.ods");
  fs::copy_file(original, design);
  for (int run = 0; run < 2; ++run) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunSeriesCommand({design, "--first-column", "1"}, ModelConfiguration(), out, err, false), kRunnerSuccess)
        << err.str();
    EXPECT_NE(err.str().find("„Terv”"), std::string::npos) << err.str();
  }
  const std::vector<double> first = Column(design, "EREDMENY");
  const std::vector<double> second = Column(design, "EREDMENY2");
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  const CommandOutput checked =
      RunLogged("/usr/bin/python3 " + std::string(MERESSZIM_TEST_SUPPORT_DIR) + "/ods_check.py '" + original + "' '" +
                    design + "' " + dir_.MakeFile("ods.json", AddedJson(first, second)),
                dir_.Path("check.log"));
  EXPECT_EQ(checked.status, 0) << checked.text;

  ExpectLibreOfficeReads(design, DesignRows(first, second));
}

// A sheet of many megabytes is deflated in pieces side by side and joined into one stream, in a
// new workbook and in one a run writes back: Python's zipfile checks every part against its CRC-32,
// and R's readxl reads every factor and result of a 250,000-case design, bit for bit.
TEST_F(WorkbooksTest, ASheetDeflatedInPiecesIsOneWholeStreamForOtherPrograms) {
  constexpr std::int32_t kCases = 250'000;
  statfile::Dataset dataset;
  dataset.caseCount = kCases;
  for (int j = 0; j < 3; ++j) {
    statfile::Column column;
    column.name = "X" + std::to_string(j + 1);
    for (std::int32_t i = 0; i < kCases; ++i)
      column.numbers.push_back(kFactors[j][std::size_t(i) % 4] * (1 - i * 1e-7));
    dataset.columns.push_back(std::move(column));
  }
  const std::string design = dir_.File("nagy.xlsx");
  std::string detail;
  ASSERT_EQ(statfile::WriteExchangeFile(design, statfile::FileFormat::Xlsx, dataset, &detail), StaError::kOk)
      << detail;
  const std::string zipCheck =
      "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "sheet = z.getinfo(\"xl/worksheets/sheet1.xml\"); assert sheet.file_size > 16 << 20, sheet.file_size; "
      "sys.exit(z.testzip() is not None)' '" +
      design + "'";
  EXPECT_TRUE(Runs(zipCheck));
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunSeriesCommand({design}, ModelConfiguration(), out, err, false), kRunnerSuccess) << err.str();
  EXPECT_TRUE(Runs(zipCheck));
  const std::vector<double> results = Column(design, "EREDMENY");
  ASSERT_EQ(results.size(), std::size_t(kCases));
  if (!HasReadxl()) GTEST_SKIP() << "R's readxl is not installed";
  std::vector<std::vector<double>> columns;
  for (const statfile::Column& column : dataset.columns)
    columns.emplace_back(column.numbers.begin(), column.numbers.end());
  columns.push_back(results);
  ExpectReadxlReads(design, {"X1", "X2", "X3", "EREDMENY"}, "", columns);
}

// A format we cannot read says what to do, in the window's message and the runner's.
TEST_F(WorkbooksTest, SpreadsheetFormatsWeCannotReadSayWhatToDo) {
  for (const char* name : {"terv.xls", "terv.numbers", "terv.fods"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_.MakeFile(std::string("Adatok/") + name, "PK\x03\x04 not ours");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSeriesCommand({path}, ModelConfiguration(), out, err, false), kRunnerFailed);
    const std::string extension = fs::path(name).extension().string();
    EXPECT_NE(err.str().find("táblázatformátumot („" + extension + "”) nem tudja beolvasni"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("mentse el Excel-munkafüzetként (.xlsx) vagy CSV fájlként"), std::string::npos);
    // Nor is a result file created under such a name.
    OpenFileSlot slot;
    const OpenResult created = CreateResultFileAt(slot, dir_.File(std::string("uj") + extension), 3, {}, ',');
    EXPECT_EQ(created.outcome, OpenOutcome::OpenFailed);
    EXPECT_NE(created.failureCause.find("nem tudja beolvasni"), std::string::npos) << created.failureCause;
    EXPECT_FALSE(fs::exists(dir_.File(std::string("uj") + extension)));
  }
}

}  // namespace
}  // namespace meresszim
