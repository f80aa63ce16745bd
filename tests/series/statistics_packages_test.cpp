// Designs from the statistics packages students use, which nobody here wrote: R (haven, foreign,
// write.csv2), gretl and Gnumeric write a design; the series runner runs it twice; R and gretl
// read the file back and find their own columns unchanged and "EREDMENY" and "EREDMENY2" holding
// exactly the doubles we wrote. One R process writes every R design and one checks them all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "runner.h"
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"
#include "support/peer_programs.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

// "write DIR" writes every design; "check DIR" reads each back after the runs and compares it
// with the design and with DIR/NAME.expected, our values of the result variables as "%a" texts.
constexpr const char* kR = R"R(
suppressPackageStartupMessages({ library(haven); library(foreign) })
args <- commandArgs(trailingOnly = TRUE)
stage <- args[1]; dir <- args[2]
path <- function(name) file.path(dir, name)
design <- function() data.frame(
  Futas = c("abcdefghijklmnopq", "f2", "f;3", "f \"4\""),
  X1 = c(0, 240, 120.5, 1 / 3), X2 = c(210, 490, 350.25, 400), X3 = c(0, 100, 50, 2.5e-3),
  stringsAsFactors = FALSE)
hungarian <- rawToChar(as.raw(c(0x48, 0xf5, 0x66, 0x6f, 0x6b)))  # "Hőfok" in Windows-1250
readers <- list(
  haven.sav = function(f) as.data.frame(zap_formats(read_sav(f))),
  haven.zsav = function(f) as.data.frame(zap_formats(read_sav(f))),
  haven118.dta = function(f) as.data.frame(zap_formats(read_dta(f))),
  foreign114.dta = function(f) read.dta(f),
  csv2.csv = function(f) read.csv2(f, stringsAsFactors = FALSE),
  csv.csv = function(f) read.csv(f, stringsAsFactors = FALSE),
  tab.csv = function(f) read.delim(f, stringsAsFactors = FALSE))
if (stage == "write") {
  d <- design()
  write_sav(d, path("haven.sav"), compress = "byte")
  write_sav(d, path("haven.zsav"), compress = "zsav")
  write_dta(d, path("haven118.dta"), version = 14)
  old <- d; old$Futas[2] <- hungarian
  write.dta(old, path("foreign114.dta"), version = 10)
  write.csv2(d, path("csv2.csv"), row.names = FALSE)
  write.csv(d, path("csv.csv"), row.names = FALSE)
  write.table(d, path("tab.csv"), sep = "\t", row.names = FALSE, quote = FALSE)
  long <- d; long$Futas[1] <- strrep("x", 3000)  # a strL
  write_dta(long, path("strl.dta"), version = 14)
  # What R itself reads from each file before the runs: R cannot read every file it writes
  # as it wrote it (read.delim takes the quotes out of f "4"), and a run keeps the cells' text.
  for (name in names(readers)) saveRDS(readers[[name]](path(name)), path(paste0(name, ".rds")))
  quit(status = 0)
}
failures <- character()
expect <- function(ok, what) if (!isTRUE(ok)) failures <<- c(failures, what)
for (name in names(readers)) {
  back <- readers[[name]](path(name))
  want <- readRDS(path(paste0(name, ".rds")))
  expect(identical(names(back), c(names(want), "EREDMENY", "EREDMENY2")),
         paste(name, "names:", paste(names(back), collapse = " ")))
  for (column in names(want)) {
    got <- back[[column]]
    wanted <- want[[column]]
    if (is.character(got)) got <- sub(" +$", "", got)
    if (is.character(wanted)) wanted <- sub(" +$", "", wanted)
    same <- if (is.character(got)) identical(charToRaw(paste(got, collapse = "|")),
                                             charToRaw(paste(wanted, collapse = "|")))
            else identical(as.double(got), as.double(wanted))
    expect(same, paste(name, column, "changed:", paste(got, collapse = " ")))
  }
  ours <- readLines(path(paste0(name, ".expected")))
  theirs <- c(sprintf("%a", back$EREDMENY), sprintf("%a", back$EREDMENY2))
  expect(identical(theirs, ours), paste(name, "results:", paste(theirs, collapse = " ")))
}
# What a rewrite keeps: SPSS compression and text widths, the Stata version of the file.
header <- function(name, n) readBin(path(name), "raw", n)
expect(readBin(header("haven.sav", 76)[73:76], "integer", size = 4) == 1, "haven.sav lost its compression")
expect(rawToChar(header("haven.zsav", 4)) == "$FL3", "haven.zsav is no longer zlib-compressed")
expect(as.integer(header("foreign114.dta", 1)) == 114, "foreign114.dta changed its version")
expect(grepl("<release>118</release>", rawToChar(header("haven118.dta", 60))), "haven118.dta changed its version")
widths <- nchar(read.spss(path("haven.sav"), to.data.frame = TRUE)$Futas, type = "bytes")
expect(all(widths == 17), paste("haven.sav text widths:", paste(widths, collapse = " ")))
# A new Stata file opens in foreign::read.dta as well as in haven.
fresh <- read.dta(path("new.dta"))
expect(identical(sprintf("%a", fresh$EREDMENY), readLines(path("new.dta.expected"))), "new.dta results")
if (length(failures) > 0) { cat(failures, sep = "\n"); quit(status = 1) }
)R";

// The R probe loads both haven and foreign, so an R without either package counts as absent and
// the R test skips rather than failing in its write stage.
bool HasR() { return Runs("Rscript -e 'library(haven); library(foreign)'"); }
bool HasGretl() { return Runs("gretlcli --version"); }
bool HasGnumeric() { return Runs("ssconvert --version"); }

// Formats the double with "%a", which prints every bit of the value in hexadecimal (1.0 / 3 gives
// 0x1.5555555555555p-2). The R script's sprintf("%a") lines are compared with these texts, so a
// single-bit difference in a result shows up as a mismatch.
std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Turns a decimal comma into a point, so Gnumeric's "120,5" reads as 120.5. strtod stops at the
// first character it cannot use and returns 0.0 when nothing converts, so a malformed token reads
// as zero rather than failing.
double ParseNumber(std::string text) {
  for (char& c : text) c = c == ',' ? '.' : c;
  return std::strtod(text.c_str(), nullptr);
}

class StatisticsPackagesTest : public testing::Test {
 protected:
  // Runs the design twice with its factors after `firstColumn` other variables.
  void RunTwice(const std::string& design, int firstColumn) {
    // The first pass adds EREDMENY and the second adds EREDMENY2. Only the second pass's stdout is
    // searched for the name of the column it added.
    for (const char* expected : {"EREDMENY", "EREDMENY2"}) {
      std::ostringstream out;
      std::ostringstream err;
      // An ASSERT inside this void helper returns only from RunTwice, so the calling test
      // continues after a failed run.
      ASSERT_EQ(RunSeriesCommand({design, "--first-column", std::to_string(firstColumn)}, ModelConfiguration(), out,
                                 err, false),
                kRunnerSuccess)
          << design << ": " << err.str();
      if (std::string(expected) != "EREDMENY") {
        EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
      }
    }
  }

  // The values of the named variables, as the library reads them.
  static std::vector<std::vector<double>> Columns(const std::string& path, const std::vector<std::string>& names) {
    // Returns one column per requested name, in the order of `names` rather than file order. A
    // name the file lacks leaves an empty vector. Variables and cases are numbered from 1.
    std::vector<std::vector<double>> columns(names.size());
    const StaHandle h = StaOpenFile(path.c_str());
    EXPECT_NE(h, 0) << path;
    for (std::int16_t v = 1; v <= StaGetNVars(h); ++v) {
      std::string name;
      StaGetVarFullName(h, v, &name);
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (name != names[k]) continue;
        for (std::int32_t i = 1; i <= StaGetNCases(h); ++i) {
          double value = 0;
          StaGetData(h, v, i, &value);
          columns[k].push_back(value);
        }
      }
    }
    StaCloseFile(h);
    return columns;
  }

  // Writes all EREDMENY values first, then all EREDMENY2 values, one "%a" text per line. The R
  // check stage reads the file under the design's base name plus ".expected" and compares it with
  // its own two sprintf vectors joined in the same order.
  void WriteExpected(const std::string& design) {
    std::string text;
    for (const auto& column : Columns(design, {"EREDMENY", "EREDMENY2"})) {
      // Each R design has four rows, so each result column must hold four values.
      EXPECT_EQ(column.size(), 4u) << design;
      for (const double value : column) text += Hex(value) + "\n";
    }
    dir_.MakeFile("Adatok/" + design.substr(design.find_last_of('/') + 1) + ".expected", text);
  }

  // Bit-exact: a value printed with 17 significant digits reads back as the same double.
  static void ExpectSameBits(const std::vector<std::vector<double>>& ours, const std::string& theirs) {
    std::istringstream lines(theirs);
    for (std::size_t row = 0; row < ours.front().size(); ++row) {
      for (std::size_t c = 0; c < ours.size(); ++c) {
        std::string number;
        // A short printout stops the comparison here instead of reading past its end.
        ASSERT_TRUE(lines >> number) << theirs;
        const double value = ParseNumber(number);
        // memcmp compares bit patterns, so 0.0 and -0.0 count as different, and two equal but
        // differently rounded decimals fail too.
        EXPECT_EQ(std::memcmp(&value, &ours[c][row], sizeof value), 0)
            << "row " << row + 1 << " column " << c + 1 << ": " << number << " is not " << Hex(ours[c][row]);
      }
    }
  }

  // gtest builds a new fixture for each test, so each test gets its own empty directory.
  TempDir dir_;
};

// The order matters: the write stage makes the designs and the .rds snapshots, the runs and
// WriteExpected add the .expected files, and the check stage, which needs all of them, comes last.
TEST_F(StatisticsPackagesTest, RDesignsRunTwiceAndReadBackBitExact) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasR()) GTEST_SKIP() << "R with haven and foreign is not installed";
  const std::string script = dir_.MakeFile("Adatok/peer.R", kR);
  const std::string folder = dir_.Path("Adatok");
  // The R write stage saves each design together with what R itself reads from it. Those saved
  // readings, not the design() data frame, are what the check compares against.
  const CommandOutput written = RunLogged("Rscript " + script + " write " + folder, dir_.File("write.log"));
  ASSERT_EQ(written.status, 0) << written.text;
  for (const char* name :
       {"haven.sav", "haven.zsav", "haven118.dta", "foreign114.dta", "csv2.csv", "csv.csv", "tab.csv"}) {
    SCOPED_TRACE(name);
    const std::string design = dir_.File(name);
    // The text column Futas stands before X1..X3, so the factors start after one column.
    RunTwice(design, 1);
    WriteExpected(design);
  }
  // A Stata text longer than 2045 bytes cannot be written back: the load says so, and the file
  // stays as it was.
  const std::string strl = dir_.File("strl.dta");
  const std::string before = FileBytes(strl);
  std::ostringstream out;
  std::ostringstream err;
  // The strL design must be refused as a whole, and the file's bytes must be identical to the
  // snapshot taken above.
  EXPECT_EQ(RunSeriesCommand({strl, "--first-column", "1"}, ModelConfiguration(), out, err, false), kRunnerFailed);
  EXPECT_NE(err.str().find("longer than 2045 bytes"), std::string::npos) << err.str();
  EXPECT_EQ(FileBytes(strl), before);

  // A new Stata file, as the result file of single measurements is made.
  const std::string fresh = dir_.File("new.dta");
  // The file has two variables and two cases, as the loops below fill: X1 = i and EREDMENY =
  // 1/(3i). Case 1 gives 1/3 and case 2 gives 1/6, the two lines of new.dta.expected.
  const StaHandle h = StaCreateFile(2, 2, fresh.c_str());
  ASSERT_NE(h, 0);
  ASSERT_EQ(StaSetVarName(h, 1, "X1"), 0);
  ASSERT_EQ(StaSetVarName(h, 2, "EREDMENY"), 0);
  for (std::int32_t i = 1; i <= 2; ++i) {
    ASSERT_EQ(StaSetData(h, 1, i, i), 0);
    ASSERT_EQ(StaSetData(h, 2, i, 1.0 / (3 * i)), 0);
  }
  ASSERT_EQ(StaCloseFile(h), 0);
  dir_.MakeFile("Adatok/new.dta.expected", Hex(1.0 / 3) + "\n" + Hex(1.0 / 6) + "\n");

  // The check stage prints every failed expectation and exits with status 1. The log text is shown
  // when the status is not zero.
  const CommandOutput checked = RunLogged("Rscript " + script + " check " + folder, dir_.File("check.log"));
  EXPECT_EQ(checked.status, 0) << checked.text;
}

// gretl writes a Stata file of format 113 and a CSV file, each with an "index" column first.
TEST_F(StatisticsPackagesTest, GretlDesignsRunTwiceAndReadBackBitExact) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasGretl()) GTEST_SKIP() << "gretl is not installed";
  // gretl puts an "index" column first in both files, hence first column 1 below.
  const std::string folder = dir_.Path("Adatok");
  const std::string write = dir_.MakeFile("Adatok/write.inp",
                                          "nulldata 4 --preserve\n"
                                          "matrix m1 = {0; 240; 120.5; 1/3}\nmatrix m2 = {210; 490; 350.25; 400}\n"
                                          "matrix m3 = {0; 100; 50; 0.0025}\n"
                                          "series X1 = m1\nseries X2 = m2\nseries X3 = m3\n"
                                          "store \"" + folder + "/gretl.dta\"\nstore \"" + folder + "/gretl.csv\"\n");
  // This batch script makes four observations, three series from literal matrices (1/3 computed by
  // gretl), and stores them as both a .dta and a .csv.
  const CommandOutput written = RunLogged("gretlcli -b " + write, dir_.File("write.log"));
  ASSERT_EQ(written.status, 0) << written.text;
  for (const char* name : {"gretl.dta", "gretl.csv"}) {
    SCOPED_TRACE(name);
    const std::string design = folder + "/" + name;
    // The factor values are read before the runs, so that gretl's later printout is compared with
    // what the library held before any results were added.
    const auto before = Columns(design, {"X1", "X2", "X3"});
    RunTwice(design, 1);
    // Prints every value with %.17g, 17 significant digits, which is enough for each double to
    // parse back to the same bits.
    const std::string read = dir_.MakeFile("Adatok/read.inp",
                                           "open \"" + design + "\" --quiet\nloop i=1..$nobs --quiet\n"
                                           "printf \"%.17g %.17g %.17g %.17g %.17g\\n\", X1[i], X2[i], X3[i], "
                                           "EREDMENY[i], EREDMENY2[i]\nendloop\n");
    const CommandOutput back = RunLogged("gretlcli -b " + read, dir_.File("read.log"));
    ASSERT_EQ(back.status, 0) << back.text;
    // "arning" matches both "Warning" and "warning" in gretl's output.
    EXPECT_EQ(back.text.find("arning"), std::string::npos) << back.text;
    std::vector<std::vector<double>> ours = before;
    for (auto& column : Columns(design, {"EREDMENY", "EREDMENY2"})) ours.push_back(column);
    // gretl echoes the script; the numbers follow the loop.
    const std::string numbers = back.text.substr(back.text.find("endloop") + 7);
    ExpectSameBits(ours, numbers);
  }
}

// Gnumeric under a Hungarian locale quotes every number with a decimal comma.
TEST_F(StatisticsPackagesTest, GnumericHungarianCsvWithQuotedNumbersRunsTwice) {
  // localedef compiles the Hungarian locale into the temporary directory, and LOCPATH points
  // ssconvert there. This lets the test work without the locale installed system-wide.
  if (!HasGnumeric() || !Runs("localedef --help")) GTEST_SKIP() << "gnumeric or localedef is not installed";
  const std::string folder = dir_.Path("Adatok");
  if (!Runs("localedef -i hu_HU -f UTF-8 " + dir_.Path("hu_HU.UTF-8"))) GTEST_SKIP() << "no Hungarian locale data";
  const std::string ssconvert = "LOCPATH=" + dir_.Path() +
                                " LC_ALL=hu_HU.UTF-8 ssconvert --export-type=Gnumeric_stf:stf_assistant -O "
                                "'separator=; quoting-mode=always locale=hu_HU.UTF-8' ";
  const std::string source = dir_.MakeFile("Adatok/forras.csv",
                                           "Futas,X1,X2,X3\nf1,0,210,0\nf2,240,490,100\nf3,120.5,350.25,50\n"
                                           "f4,0.3333333333333333,400,0.0025\n");
  const std::string design = folder + "/gnumeric.csv";
  const CommandOutput written = RunLogged(ssconvert + source + " " + design, dir_.File("write.log"));
  ASSERT_EQ(written.status, 0) << written.text;
  // Confirms that the export really used a quoted decimal comma. Without it the test would not
  // exercise the case it is named for.
  ASSERT_NE(FileBytes(design).find("\"120,5\""), std::string::npos) << FileBytes(design);
  // Every factor value is the number Gnumeric wrote, to the last bit.
  std::string numbers;
  std::istringstream lines(FileBytes(design));
  std::string line;
  std::getline(lines, line);  // the header
  // Turns each data row into space-separated numbers after the label, for example
  // "f3";"120,5";"350,25";"50" becomes 120,5 350,25 50. ParseNumber then reads the commas as
  // decimal points.
  while (std::getline(lines, line)) {
    std::erase(line, '"');
    line = line.substr(line.find(';') + 1);  // after the run's label
    for (char& c : line) c = c == ';' ? ' ' : c;
    numbers += line + "\n";
  }
  // The library's reading of each factor must equal Gnumeric's own printed number bit for bit,
  // before any run touches the file.
  ExpectSameBits(Columns(design, {"X1", "X2", "X3"}), numbers);
  RunTwice(design, 1);
  // (Gnumeric's command-line importer reads only ','- or tab-separated files, so R reads ours.)
  const auto results = Columns(design, {"EREDMENY", "EREDMENY2"});
  // Only the number of result values is checked here. No peer program reads this file back.
  EXPECT_EQ(results[0].size(), 4u);
  EXPECT_EQ(results[1].size(), 4u);
}

}  // namespace
}  // namespace meresszim
