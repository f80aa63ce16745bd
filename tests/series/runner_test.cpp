// meresszim-series run as a separate process, as scripts run it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sstream>

#include <QLocale>

#include "runner.h"
#include "support/design_files.h"
#include "support/excel_csv.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

ProcessResult RunRunner(const std::string& arguments, const TempDir& dir) {
  const std::string errFile = dir.Path("stderr.txt");
  const std::string command = std::string(MERESSZIM_SERIES_EXE) + " " + arguments + " 2>" + errFile;
  ProcessResult result;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = FileBytes(errFile);
  return result;
}

int NumberOfVariables(const std::string& path) {
  const StaHandle h = StaOpenFile(path.c_str());
  const int n = StaGetNVars(h);
  StaCloseFile(h);
  return n;
}

TEST(Runner, RunsAFactorsOnlyDesign) {
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  const ProcessResult result = RunRunner("'" + path + "'", dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Mérések szimulációja: Az eredmények szimulációja sikeresen befejeződött!\n");
  EXPECT_EQ(result.err, "Fájl megnyitása: A fájl beolvasása sikeresen befejeződött!\n");  // no progress off a terminal
  EXPECT_EQ(NumberOfVariables(path), 4);
}

// With a model of its own for each student the runner needs the student's code: from --code, or
// the one the program remembered for the account.
TEST(Runner, AModelWithVariantsNeedsTheStudentsCode) {
  const ConfigurationTable variants = ModelConfiguration()
                                          .With(kVariantsKey, "1")
                                          .With(kFirstHalfWidthKey + 11, "3")
                                          .With(kVariantSecretKey, "00112233445566778899aabbccddeeff");
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string remembered;
    int status;
    const char* message;  // on stderr
  } cases[] = {
      {"no code", {path}, "", kRunnerUsage, "hallgatói kód nélkül nem szimulálható"},
      {"malformed code", {path, "--code", "AB"}, "", kRunnerUsage, "Érvénytelen hallgatói kód: AB"},
      {"code given", {path, "--code", "abc123"}, "", kRunnerSuccess, ""},
      {"code remembered", {path}, "ABC123", kRunnerSuccess, ""},
  };
  for (const auto& c : cases) {
    WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
    std::ostringstream out, err;
    EXPECT_EQ(RunSeriesCommand(c.arguments, variants, out, err, false, c.remembered), c.status) << c.name << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.name << ": " << err.str();
  }
  // The shipped model has no variants: a code changes nothing and is not needed.
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  std::ostringstream out, err;
  EXPECT_EQ(RunSeriesCommand({path}, ModelConfiguration(), out, err, false), kRunnerSuccess) << err.str();
}

TEST(Runner, NeedsTheFirstColumnWhereTheWindowWouldAsk) {
  TempDir dir;
  const std::string path = dir.File("sorrend.sta");
  WriteSequencedDesign(path);
  const std::string before = FileBytes(path);

  ProcessResult result = RunRunner("'" + path + "'", dir);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--first-column"), std::string::npos);
  EXPECT_NE(result.err.find("  1 - SORREND\n  2 - X1\n  3 - X2\n  4 - X3\n"), std::string::npos) << result.err;
  EXPECT_EQ(FileBytes(path), before);

  result = RunRunner("'" + path + "' --first-column 2", dir);  // would leave factor 3 outside the file
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(FileBytes(path), before);

  result = RunRunner("'" + path + "' --first-column 1", dir);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(NumberOfVariables(path), 5);
}

TEST(Runner, ADesignRunBeforeRunsAgainWithoutTheFirstColumn) {
  // Its result columns are not factors: the second and third runs add EREDMENY2 and EREDMENY3.
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  for (int run = 1; run <= 3; ++run) {
    const ProcessResult result = RunRunner("'" + path + "'", dir);
    EXPECT_EQ(result.status, 0) << run << ": " << result.err;
    EXPECT_EQ(NumberOfVariables(path), 3 + run);
  }
  // A column before the factors is still the user's to place.
  const std::string sequenced = dir.File("sorrend.sta");
  WriteSequencedDesign(sequenced);
  ASSERT_EQ(RunRunner("'" + sequenced + "' --first-column 1", dir).status, 0);
  EXPECT_EQ(RunRunner("'" + sequenced + "'", dir).status, 2);
}

TEST(Runner, ADesignMeasuredUnderAnotherCodeIsNotRunAgainUnderThisOne) {
  const ConfigurationTable variants = ModelConfiguration()
                                          .With(kVariantsKey, "1")
                                          .With(kFirstHalfWidthKey + 11, "3")
                                          .With(kVariantSecretKey, "00112233445566778899aabbccddeeff");
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  std::ostringstream out, err;
  ASSERT_EQ(RunSeriesCommand({path, "--code", "XYZ789"}, variants, out, err, false), kRunnerSuccess) << err.str();
  const std::string before = FileBytes(path);
  EXPECT_EQ(RunSeriesCommand({path, "--code", "ABC123"}, variants, out, err, false), kRunnerFailed);
  EXPECT_NE(err.str().find("a(z) XYZ789 kódú hallgató modellje adta"), std::string::npos) << err.str();
  EXPECT_EQ(FileBytes(path), before);
  // The same code may run it again: EREDMENY2 beside EREDMENY.
  EXPECT_EQ(RunSeriesCommand({path, "--code", "xyz789"}, variants, out, err, false), kRunnerSuccess) << err.str();
  EXPECT_EQ(NumberOfVariables(path), 5);
}

TEST(Runner, ADamagedSettingsFileIsNamedWithItsLine) {
  const ConfigurationTable variants = ModelConfiguration()
                                          .With(kVariantsKey, "1")
                                          .With(kFirstHalfWidthKey + 11, "3")
                                          .With(kVariantSecretKey, "00112233445566778899aabbccddeeff");
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  std::ostringstream out, err;
  EXPECT_EQ(RunSeriesCommand({path}, variants, out, err, false, "", "/home/h/.config/meresszim/registry.txt:3: bad"),
            kRunnerUsage);
  EXPECT_NE(err.str().find("a beállításfájl sérült: /home/h/.config/meresszim/registry.txt:3: bad"), std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("indítsa el egyszer"), std::string::npos);
}

TEST(Runner, ReportsProblemsOnStderrWithAFailureStatus) {
  TempDir dir;
  const std::string bad = dir.File("rossz.sta");
  WriteDataFile(bad, {"X1", "X2", "X3"}, {{40, 260, 20}, {40, 600, 20}});
  const std::string before = FileBytes(bad);
  struct Case {
    std::string arguments;
    int status;
    std::string errPart;
  };
  const Case cases[] = {
      {"'" + bad + "'", 1,
       "Hibás adat: A faktorok értékeinek az értelmezési tartományon belül kell lenniük!\n\n"
       "Kísérlet (eset): 2\nVáltozó: X2 (faktor: x2)\nÉrték: 600\nÉrtelmezési tartomány: 210 – 490\n"},
      {"'" + dir.File("nincs.sta") + "'", 1,
       "Fájlkezelési hiba: A fájl megnyitása NEM sikerült !\n\nZárja be"},
      {"", 2, "Használat: meresszim-series"},
      {"'" + bad + "' --first-column x", 2, "Érvénytelen --first-column érték: x"},
      {"'" + bad + "' --mas", 2, "Ismeretlen argumentum: --mas"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunRunner(c.arguments, dir);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.out, "") << c.arguments;
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << c.arguments << "\n" << result.err;
  }
  EXPECT_EQ(FileBytes(bad), before);
}

// A CSV design that does not show its dialect (one column of whole numbers) is read, and written
// back with its results, in the dialect of the user's spreadsheet, as the window does.
TEST(Runner, ACsvDesignWithoutItsOwnDialectIsInTheUsersOne) {
  QLocale::setDefault(QLocale(QLocale::Hungarian));
  TempDir dir;
  const std::string path = dir.File("terv.csv");
  {
    std::ofstream design(path, std::ios::binary);
    design << "X1\n40\n200\n120\n";
  }
  std::ostringstream out, err;
  const int status =
      RunSeriesCommand({path}, ModelConfiguration().With(kFactorCountKey, "1").With(kTermFactorAKey, "1").With(kTermFactorBKey, "1"),
                       out, err, false);
  QLocale::setDefault(QLocale::c());
  ASSERT_EQ(status, kRunnerSuccess) << err.str();
  const std::string written = FileBytes(path);
  EXPECT_EQ(written.substr(0, written.find('\n')), "X1;EREDMENY") << written;
}

// Designs as a Hungarian Excel saves them, in each of its encodings and with the rows the student
// cleared: the run reads them, and writes the results back in the file's own encoding, byte-order
// mark and line ends, every cell the student typed and every cleared row as they stood.
TEST(Runner, RunsExcelsCsvFilesAndKeepsEveryByteItDoesNotChange) {
  for (const ExcelCsv& excel : ExcelCsvFiles()) {
    SCOPED_TRACE(excel.name);
    TempDir dir;
    const std::string path = dir.MakeFile("terv.csv", excel.bytes);
    std::ostringstream out, err;
    ASSERT_EQ(RunSeriesCommand({path, "--first-column", "0"}, ModelConfiguration(), out, err, false), kRunnerSuccess)
        << err.str();
    const std::string written = FileBytes(path);
    const std::vector<std::string> before = EncodedLines(excel.bytes, excel.lineEnd);
    const std::vector<std::string> after = EncodedLines(written, excel.lineEnd);
    ASSERT_EQ(after.size(), before.size()) << written;
    EXPECT_TRUE(written.ends_with(excel.lineEnd));
    const std::string result = excel.separator.size() == 1 ? "EREDMENY" : Utf16Bytes(u"EREDMENY");
    EXPECT_EQ(after[0], before[0] + excel.separator + result);
    for (std::size_t line = 1; line < before.size(); ++line) {
      SCOPED_TRACE(line + 1);
      std::string blank;
      while (blank.size() < before[line].size()) blank += excel.separator;
      if (before[line] == blank) {
        EXPECT_EQ(after[line], before[line]) << "a cleared row stays as it was";
      } else {
        EXPECT_TRUE(after[line].starts_with(before[line] + excel.separator)) << after[line];
        EXPECT_GT(after[line].size(), before[line].size() + excel.separator.size()) << "a result was written";
      }
    }
  }
}

// A disk that has room for the run's log but not for the file to grow: the run is refused at its
// commit and says so, in Hungarian and with the true cause, and the design stays as it was with
// nothing beside it. (The file-size limit stands in for a full disk.)
TEST(Runner, AFullDiskIsToldAndTheDesignKept) {
  TempDir dir;
  const std::string path = dir.File("nagy.sta");
  std::vector<std::vector<double>> cases;
  for (int c = 0; c < 100000; ++c) cases.push_back(kFactorial[std::size_t(c) % kFactorial.size()]);
  WriteDataFile(path, {"X1", "X2", "X3"}, cases);
  const std::string before = FileBytes(path);
  const std::string limit = std::to_string(before.size() + 400 * 1024);
  const std::string command = "sh -c \"trap '' XFSZ; exec prlimit --fsize=" + limit + " " + MERESSZIM_SERIES_EXE +
                              " '" + path + "'\" 2>" + dir.Path("stderr.txt");
  const int status = std::system(command.c_str());
  const std::string err = FileBytes(dir.Path("stderr.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
  EXPECT_NE(err.find("Az eredmények fájlba írása NEM sikerült, a fájl változatlan maradt!\n\n"
                     "Ok: nincs elég hely a lemezen."),
            std::string::npos)
      << err;
  EXPECT_EQ(NumberOfVariables(path), 3);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) files += entry.path() != path ? 1 : 0;
  EXPECT_EQ(files, 0u) << "nothing beside the design";
}

// A design made in PSPP whose variables have roles, which a rewrite cannot keep: the runner
// names them and leaves the file as it was, and runs it with --drop-unkept.
TEST(Runner, ADesignWithWhatARewriteCannotKeepIsRunOnlyWhenToldTo) {
  if (!kHasReadStat || std::system("pspp --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs ReadStat and pspp";
  TempDir dir;
  const std::string path = dir.File("terv.sav");
  std::string data;
  for (const std::vector<double>& run : kFactorial)
    data += std::to_string(run[0]) + " " + std::to_string(run[1]) + " " + std::to_string(run[2]) + "\n";
  const std::string syntax =
      dir.MakeFile("Adatok/terv.sps", "DATA LIST LIST /X1 X2 X3.\nBEGIN DATA\n" + data +
                                          "END DATA.\nVARIABLE ROLE /TARGET X1 X2.\n"
                                          "SAVE OUTFILE='" +
                                          path + "'.\n");
  ASSERT_EQ(std::system(("pspp -b " + syntax + " >/dev/null 2>&1").c_str()), 0);
  const std::string before = FileBytes(path);

  const ProcessResult refused = RunRunner("'" + path + "'", dir);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(
      refused.err.find("amelyeket a program nem tud visszaírni:\n  – a változók szerepe (Role): X1, X2\n"),
      std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--drop-unkept"), std::string::npos) << refused.err;
  EXPECT_EQ(FileBytes(path), before);

  const ProcessResult ran = RunRunner("'" + path + "' --drop-unkept", dir);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(NumberOfVariables(path), 4);
}

}  // namespace
}  // namespace meresszim
