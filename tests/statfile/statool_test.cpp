// Tests of statool, run in-process through its command-line entry point: CSV in both dialects
// to data files and back, exact numbers, and errors that name the place and leave no output.
#include "statool/statool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "statfile/statfile.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

class StatoolTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string WriteText(const std::string& name, const std::string& text) const { return dir_.MakeFile(name, text); }

  static Outcome Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = meresszim::statool::Run(args, out, err);
    return {status, out.str(), err.str()};
  }

  // Imports `csv` and dumps the result; the dump imported again must dump the same.
  std::string ImportAndDump(const std::string& csv) {
    const Outcome imported = Run({"import", WriteText("in.csv", csv), Path("out.sta")});
    EXPECT_EQ(imported.status, 0) << imported.err;
    const Outcome dumped = Run({"dump", Path("out.sta")});
    EXPECT_EQ(dumped.status, 0) << dumped.err;

    EXPECT_EQ(Run({"import", WriteText("again.csv", dumped.out), Path("again.sta")}).status, 0);
    EXPECT_EQ(Run({"dump", Path("again.sta")}).out, dumped.out) << "the dump reads back as the same file";
    return dumped.out;
  }

 private:
  meresszim::TempDir dir_;
};

struct Conversion {
  const char* name;
  std::string csv;
  std::string dump;
};

class ConversionTest : public StatoolTest, public testing::WithParamInterface<Conversion> {};

TEST_P(ConversionTest, ImportThenDump) { EXPECT_EQ(ImportAndDump(GetParam().csv), GetParam().dump); }

INSTANTIATE_TEST_SUITE_P(
    Csv, ConversionTest,
    testing::Values(Conversion{"CommaDialect", "X1,X2,EREDMENY\n1.5,2,-3.25\n4,5e-3,6\n",
                               "X1,X2,EREDMENY\n1.5,2,-3.25\n4,0.005,6\n"},
                    Conversion{"SemicolonDialectWithDecimalCommas", "X1;X2\r\n1,5;2\r\n-0,25;1e3\r\n",
                               "X1,X2\n1.5,2\n-0.25,1000\n"},
                    Conversion{"ByteOrderMarkAndQuotedNames",
                               "\xEF\xBB\xBF\"SORREND\";\"a;b\";\"say \"\"hi\"\"\"\n1;2;3\n",
                               "SORREND,\"a;b\",\"say \"\"hi\"\"\"\n1,2,3\n"},
                    // A quoted number is a number, as R, LibreOffice and gretl read it.
                    Conversion{"QuotedNumbersAndNamesWithCommasAndLineBreaks",
                               "\"A,1\",\"B\nC\"\n\"1.5\",2\n", "\"A,1\",\"B\nC\"\n1.5,2\n"},
                    Conversion{"EmptyFieldsAreMissing", "A;B;C\n1;;3\n;2;\n", "A,B,C\n1,,3\n,2,\n"},
                    // A row of empty cells is one a spreadsheet's user cleared.
                    Conversion{"RowsOfEmptyFieldsAreSkipped", "A;B;C\n1;;3\n;;\n;\n;;;\n4;5;6\n",
                               "A,B,C\n1,,3\n4,5,6\n"},
                    Conversion{"EmptyLinesAreSkipped", "A,B\n\n1,2\r\n\r\n3,4", "A,B\n1,2\n3,4\n"},
                    Conversion{"SingleColumnWithBothDecimalMarksIsText", "X\n1,5\n2.5\n", "X\n\"1,5\"\n\"2.5\"\n"},
                    Conversion{"SingleColumnMissingValues", "X\n1\n\"\"\n2\n\n", "X\n1\n\"\"\n2\n"},
                    Conversion{"HeaderOnly", "X1,X2\n", "X1,X2\n"},
                    Conversion{"SpacesAroundNumbers", "A,B\n 1 ,\t2 \n", "A,B\n1,2\n"},
                    Conversion{"Utf8Names", "HŐMÉRSÉKLET1;NYOMÁS\n20,5;1\n", "HŐMÉRSÉKLET1,NYOMÁS\n20.5,1\n"},
                    // As a Hungarian Excel saves "CSV (pontosvesszővel tagolt)".
                    Conversion{"Windows1250NamesAndTexts", "H\xF5m\xE9rs\xE9klet;Megjegyz\xE9s\r\n20,5;\xE1rv\xEDzt\xFBr\xF5\r\n",
                               "Hőmérséklet,Megjegyzés\n20.5,árvíztűrő\n"},
                    Conversion{"Infinities", "A\ninf\n-inf\n", "A\ninf\n-inf\n"}),
    [](const testing::TestParamInfo<Conversion>& info) { return info.param.name; });

// A design saved by a Hungarian Excel converts into every other format with its names and texts
// in UTF-8, and into CSV for spreadsheets marked as UTF-8.
TEST_F(StatoolTest, AWindows1250DesignConvertsIntoEveryFormatInUtf8) {
  const std::string in = WriteText("excel.csv", "H\xF5m\xE9rs\xE9klet;Id\xF5;Megjegyz\xE9s\r\n12,50;250;t\xFCk\xF6r\r\n;;\r\n");
  const std::string expected = "Hőmérséklet,Idő,Megjegyzés\n12.5,250,tükör\n";
  for (const std::string extension : {".sta", ".sav", ".dta", ".csv", ".xlsx"}) {
    SCOPED_TRACE(extension);
    if (meresszim::RefusedWithoutReadStat(extension)) continue;
    const std::string out = Path("out" + extension);
    const Outcome converted = Run({"convert", in, out, "--semicolon"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(Run({"dump", out}).out, expected);
    if (extension == ".csv") {
      EXPECT_EQ(meresszim::FileBytes(out), "\xEF\xBB\xBFHőmérséklet;Idő;Megjegyzés\n12,5;250;tükör\n");
    }
  }
  // Without --semicolon a CSV copy keeps the dialect and the encoding of its input.
  ASSERT_EQ(Run({"convert", in, Path("copy.csv")}).status, 0);
  EXPECT_EQ(meresszim::FileBytes(Path("copy.csv")),
            "H\xF5m\xE9rs\xE9klet;Id\xF5;Megjegyz\xE9s\r\n12,5;250;t\xFCk\xF6r\r\n");
  // An ASCII file for spreadsheets is read alike by every program, and gets no mark.
  ASSERT_EQ(Run({"convert", WriteText("ascii.csv", "X1,X2\n1.5,2\n"), Path("ascii-out.csv"), "--semicolon"}).status, 0);
  EXPECT_EQ(meresszim::FileBytes(Path("ascii-out.csv")), "X1;X2\n1,5;2\n");
}

TEST_F(StatoolTest, EveryDoubleSurvivesDumpAndImport) {
  const std::vector<double> values = {0.1,     1.0 / 3,    2.0 / 3, 0.30000000000000004,  1e-300, 5e-324,
                                      DBL_MAX, -DBL_MIN,   -0.0,    123456789012345678.0, 1e21,   4.35,
                                      -1e-7,   kStaMissing};
  const std::string original = Path("original.sta");
  const StaHandle handle = StaCreateFile(1, std::int32_t(values.size()), original.c_str());
  for (std::size_t i = 0; i < values.size(); ++i) StaSetData(handle, 1, std::int32_t(i + 1), values[i]);
  ASSERT_EQ(StaCloseFile(handle), 0);

  const Outcome dumped = Run({"dump", original});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  ASSERT_EQ(Run({"import", WriteText("dump.csv", dumped.out), Path("copy.sta")}).status, 0);
  const StaHandle copy = StaOpenFile(Path("copy.sta").c_str());
  ASSERT_EQ(StaGetNCases(copy), std::int32_t(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    double value = 0;
    StaGetData(copy, 1, std::int32_t(i + 1), &value);
    if (std::isnan(values[i])) {
      EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(values[i])) << values[i];
    }
  }
  StaCloseFile(copy);
}

struct BadCsv {
  const char* name;
  std::string csv;
  std::string message;  // what follows "statool: ", with 'IN' and 'OUT' for the paths
};

class BadCsvTest : public StatoolTest, public testing::WithParamInterface<BadCsv> {};

TEST_P(BadCsvTest, IsReportedWithItsPlaceAndLeavesNoOutput) {
  const std::string csv = WriteText("bad.csv", GetParam().csv);
  const Outcome outcome = Run({"convert", csv, Path("out.sta")});
  EXPECT_EQ(outcome.status, 1);
  std::string message = GetParam().message;
  if (const auto in = message.find("'IN'"); in != std::string::npos) message.replace(in, 4, "'" + csv + "'");
  if (const auto out = message.find("'OUT'"); out != std::string::npos) message.replace(out, 5, "'" + Path("out.sta") + "'");
  EXPECT_EQ(outcome.err, "statool: " + message + "\n");
  EXPECT_FALSE(fs::exists(Path("out.sta")));
}

INSTANTIATE_TEST_SUITE_P(
    Csv, BadCsvTest,
    testing::Values(
        BadCsv{"DecimalCommaInCommaDialect", "A,B\n1,5,2\n",
               "cannot open 'IN': the data file is damaged (line 2 has 3 fields where the header has 2)"},
        BadCsv{"ShortLine", "A;B\n1\n",
               "cannot open 'IN': the data file is damaged (line 2 has 1 fields where the header has 2)"},
        BadCsv{"UnclosedQuote", "A,B\n1,\"2\n",
               "cannot open 'IN': the data file is damaged (line 2: a quoted field is not closed)"},
        BadCsv{"TextAfterClosingQuote", "A,B\n\"1\"x,2\n",
               "cannot open 'IN': the data file is damaged (line 2: text after the closing quote of a field)"},
        BadCsv{"Empty", "", "cannot open 'IN': not a data file (the file is empty)"},
        BadCsv{"NotUtf8AfterUtf8sByteOrderMark", "\xEF\xBB\xBFX1;H\xD5M\n1;2\n",
               "cannot open 'IN': the data file is damaged (line 1: byte 0xD5 is not UTF-8, although the file "
               "starts with UTF-8's byte-order mark)"},
        BadCsv{"NameTooLong", std::string(256, 'N') + "\n1\n",
               "cannot create 'OUT': the variable name is too long, not UTF-8, holds a NUL character, or "
               "another variable bears it (the name of column 1)"},
        // No format tells them apart, and the library's own reader refuses a file that has them.
        BadCsv{"TwoColumnsOfOneName", "Ido;ido\n1;2\n",
               "cannot create 'OUT': the variable name is too long, not UTF-8, holds a NUL character, or "
               "another variable bears it (two columns are named \"ido\")"}),
    [](const testing::TestParamInfo<BadCsv>& info) { return info.param.name; });

TEST_F(StatoolTest, FailedImportLeavesAnExistingOutputAsItWas) {
  const std::string out = Path("out.sta");
  ASSERT_EQ(Run({"import", WriteText("good.csv", "A\n1\n"), out}).status, 0);
  const std::string before = meresszim::FileBytes(out);
  EXPECT_EQ(Run({"import", WriteText("bad.csv", "A,B\n1\n"), out}).status, 1);
  EXPECT_EQ(meresszim::FileBytes(out), before);
}

TEST_F(StatoolTest, UnreadableInputAndUnwritableOutputAreReported) {
  const std::string csv = WriteText("in.csv", "A\n1\n");
  const Outcome missingInput = Run({"import", Path("missing.csv"), Path("out.sta")});
  EXPECT_EQ(missingInput.status, 1);
  EXPECT_EQ(missingInput.err, "statool: cannot open '" + Path("missing.csv") + "': the file does not exist\n");
  EXPECT_FALSE(fs::exists(Path("out.sta")));

  const Outcome missingFolder = Run({"import", csv, Path("no folder/out.sta")});
  EXPECT_EQ(missingFolder.status, 1);
  EXPECT_EQ(missingFolder.err,
            "statool: cannot create '" + Path("no folder/out.sta") + "': no such folder\n");

  const std::string locked = Path("locked.sta");
  const StaHandle handle = StaCreateFile(2, 0, locked.c_str());
  const Outcome lockedOutput = Run({"import", csv, locked});
  EXPECT_EQ(lockedOutput.status, 1);
  EXPECT_EQ(lockedOutput.err, "statool: cannot create '" + locked + "': the file is open elsewhere\n");
  EXPECT_EQ(StaGetNVars(handle), 2);
  StaCloseFile(handle);
}

TEST_F(StatoolTest, DumpReportsFilesItCannotRead) {
  const Outcome missing = Run({"dump", Path("missing.sta")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "statool: cannot open '" + Path("missing.sta") + "': the file does not exist\n");
  EXPECT_EQ(missing.out, "");

  const std::string text = WriteText("text.sta", "X1,X2\n1,2\n");
  EXPECT_EQ(Run({"dump", text}).err, "statool: cannot open '" + text + "': not a data file\n");

  // A spreadsheet's format we do not read says what to do, and no file is made under its name.
  const std::string old = WriteText("terv.xls", "\xD0\xCF\x11\xE0");
  EXPECT_EQ(Run({"dump", old}).err, "statool: cannot open '" + old +
                                        "': not a data file (an Excel 97-2003 workbook, which this program cannot "
                                        "read: save it as .xlsx or CSV)\n");
  const Outcome converted = Run({"convert", WriteText("ok.csv", "X1\n1\n"), Path("out.fods")});
  EXPECT_EQ(converted.status, 1);
  EXPECT_NE(converted.err.find("save it as .xlsx or CSV"), std::string::npos) << converted.err;
  EXPECT_FALSE(fs::exists(Path("out.fods")));
}

// A dump only reads: a read-only file in a read-only folder is dumped, and left as it was; a
// file that a writer holds is refused.
TEST_F(StatoolTest, DumpReadsReadOnlyFilesButNotHeldOnes) {
  ASSERT_EQ(Run({"import", WriteText("in.csv", "X1\n1.5\n"), Path("ro/design.sta")}).status, 1);
  fs::create_directory(Path("ro"));
  ASSERT_EQ(Run({"import", Path("in.csv"), Path("ro/design.sta")}).status, 0);
  const std::string before = meresszim::FileBytes(Path("ro/design.sta"));
  fs::permissions(Path("ro/design.sta"), fs::perms::owner_read);
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome dumped = Run({"dump", Path("ro/design.sta")});
  fs::permissions(Path("ro"), fs::perms::owner_all);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out, "X1\n1.5\n");
  EXPECT_EQ(meresszim::FileBytes(Path("ro/design.sta")), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("ro")), fs::directory_iterator()), 1);

  const StaHandle writer = StaOpenFile(Path("ro/design.sta").c_str());
  if (writer == 0) GTEST_SKIP() << "the file cannot be opened for writing here";
  const Outcome held = Run({"dump", Path("ro/design.sta")});
  EXPECT_EQ(held.status, 1);
  EXPECT_EQ(held.err, "statool: cannot open '" + Path("ro/design.sta") + "': the file is open elsewhere\n");
  StaCloseFile(writer);
}

// --- statool as a real process, killed by strace at the n-th flush to the disk ---

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// The start of a command that runs under strace: a sanitizer build's leak check cannot work in a
// traced process, so it is off there.
const std::string kTraced = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -o ";

// Runs `statool ARGS` under strace, which kills it at the `when`-th fsync or fdatasync. True
// when it was killed there (false: it finished before).
bool KilledAtFlush(int when, const std::string& args) {
  const std::string command = kTraced + "/dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:signal=KILL:when=" +
                              std::to_string(when) + " " + STATOOL_EXE + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A new .sta is built beside its target: a conversion killed at any flush leaves no file at the
// target, or the whole new one.
TEST_F(StatoolTest, AConversionKilledAtAnyFlushLeavesNoFileOrTheWholeOne) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  std::string csv = "A,B\n";
  for (int c = 1; c <= 2000; ++c) csv += std::to_string(c) + "," + std::to_string(c * 0.5) + "\n";
  const std::string in = WriteText("in.csv", csv);
  const std::string expected = Run({"dump", in}).out;
  for (int when = 1; when <= 8; ++when) {
    SCOPED_TRACE(when);
    const std::string out = Path("new" + std::to_string(when) + ".sta");
    const bool killed = KilledAtFlush(when, "convert '" + in + "' '" + out + "'");
    if (fs::exists(out)) {
      EXPECT_EQ(Run({"dump", out}).out, expected);
    }
    if (!killed) {
      EXPECT_TRUE(fs::exists(out));
      break;
    }
  }
  for (const std::string& name : NamesIn(Path(""))) {
    EXPECT_TRUE(name == "in.csv" || name == "Adatok" || name.ends_with(".sta") || name.starts_with(".")) << name;
  }
}

// A writer killed in the middle of a change over an existing file leaves the engine's journal
// beside it. A dump reads the committed contents (the journal undone) and leaves nothing beside.
TEST_F(StatoolTest, ADumpAfterAKilledWriterReadsTheCommittedContentsAndTidiesUp) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  std::string csv = "A,B\n";
  for (int c = 1; c <= 2000; ++c) csv += std::to_string(c) + "," + std::to_string(-c) + "\n";
  const std::string in = WriteText("in.csv", csv);
  const std::string small = WriteText("small.csv", "X\n7\n");
  const std::string expectedOld = "X\n7\n";
  const std::string expectedNew = Run({"dump", in}).out;
  for (int when = 1; when <= 8; ++when) {
    SCOPED_TRACE(when);
    fs::create_directory(Path("d"));
    const std::string out = Path("d/design.sta");
    ASSERT_EQ(Run({"convert", small, out}).status, 0);
    const bool killed = KilledAtFlush(when, "convert '" + in + "' '" + out + "'");
    const Outcome dumped = Run({"dump", out});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_TRUE(dumped.out == expectedOld || dumped.out == expectedNew) << dumped.out.substr(0, 40);
    EXPECT_EQ(NamesIn(Path("d")), std::set<std::string>{"design.sta"});
    fs::remove_all(Path("d"));
    if (!killed) break;
  }
}

// A writer killed after a small commit leaves it in the engine's log: the dump folds it in and
// leaves nothing beside the file.
TEST_F(StatoolTest, ADumpFoldsInTheLogOfAKilledWriterAndLeavesNothingBeside) {
  const std::string out = Path("d/design.sta");
  fs::create_directory(Path("d"));
  ASSERT_EQ(Run({"convert", WriteText("small.csv", "X\n7\n"), out}).status, 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const StaHandle handle = StaOpenFile(out.c_str());
    const bool set = StaSetData(handle, 1, 1, 8.5) == 0;
    if (set) ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the commit failed in the child";
  ASSERT_TRUE(fs::exists(out + "-wal")) << "the committed change is in the log";
  const Outcome dumped = Run({"dump", out});
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out, "X\n8.5\n");
  EXPECT_EQ(NamesIn(Path("d")), std::set<std::string>{"design.sta"});
}

// A FIFO or a device behind an exchange file's name is refused at once as not a regular file:
// opening it neither blocks nor reads for ever.
TEST_F(StatoolTest, AFifoOrADeviceBehindAnExchangeFileIsRefused) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string extension : {".csv", ".sav", ".dta", ".sta", ".xlsx"}) {
    if (meresszim::RefusedWithoutReadStat(extension)) continue;
    for (const std::string& target : {fifo, std::string("/dev/zero")}) {
      SCOPED_TRACE(target + " as " + extension);
      const std::string link = Path("link" + extension);
      fs::remove(link);
      fs::create_symlink(target, link);
      const Outcome dumped = Run({"dump", link});
      EXPECT_EQ(dumped.status, 1);
      EXPECT_NE(dumped.err.find("not a data file"), std::string::npos) << dumped.err;
    }
  }
}

// ReadStat hands its writer a case at a time and reads a few bytes at a time; both go through
// buffers, so a file of many cases takes few system calls.
TEST_F(StatoolTest, SpssAndStataFilesAreWrittenAndReadInFewSystemCalls) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  std::string csv = "A,B\n";
  for (int c = 1; c <= 20000; ++c) csv += std::to_string(c) + "," + std::to_string(c * 0.25) + "\n";
  const std::string in = WriteText("in.csv", csv);
  for (const std::string extension : {".sav", ".dta"}) {
    SCOPED_TRACE(extension);
    const std::string file = Path("out" + extension);
    const auto calls = [&](const std::string& syscall, const std::string& args) {
      const std::string log = Path("strace.log");
      const std::string command = kTraced + "'" + log + "' -e trace=" + syscall + " " + STATOOL_EXE + " " + args +
                                  " >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      const std::string text = meresszim::FileBytes(log);
      return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_LT(calls("write", "convert '" + in + "' '" + file + "'"), 100);
    EXPECT_LT(calls("read", "dump '" + file + "'"), 200);
  }
}

// A held exchange file is refused as a held .sta file is: its writer holds it through a lock file.
TEST_F(StatoolTest, DumpRefusesAHeldCsvFile) {
  const std::string csv = WriteText("held.csv", "X1\n1.5\n");
  const StaHandle writer = StaOpenFile(csv.c_str());
  ASSERT_NE(writer, 0);
  const Outcome held = Run({"dump", csv});
  EXPECT_EQ(held.status, 1);
  EXPECT_EQ(held.err, "statool: cannot open '" + csv + "': the file is open elsewhere\n");
  StaCloseFile(writer);
  EXPECT_EQ(Run({"dump", csv}).out, "X1\n1.5\n");
}

// A spreadsheet's lock file is named with what it records, escaped: a user field written to
// clear the screen reaches the terminal as text.
TEST_F(StatoolTest, AFileHeldByASpreadsheetNamesItsLockFileEscaped) {
  const std::string csv = WriteText("held.csv", "X1\n1.5\n");
  const std::string lock = WriteText(".~lock.held.csv#", ",Kiss\x1b[2JAnna,labor-pc,01.02.2026 10:00,anna;");
  const Outcome held = Run({"dump", csv});
  EXPECT_EQ(held.status, 1);
  EXPECT_EQ(held.err, "statool: cannot open '" + csv + "': the file is open elsewhere (lock file '" + lock +
                          "', user 'Kiss\\x1b[2JAnna', host 'labor-pc', since 01.02.2026 10:00)\n");
}

// Options may stand anywhere, as with most commands.
TEST_F(StatoolTest, ConvertTakesItsOptionAnywhere) {
  const std::string in = WriteText("in.csv", "X1,X2\n1.5,2\n");
  const std::string a = Path("a.csv"), b = Path("b.csv"), c = Path("c.csv");
  for (const auto& [args, out] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"convert", "--semicolon", in, a}, a}, {{"convert", in, b, "--semicolon"}, b},
           {{"--semicolon", "convert", in, c}, c}}) {
    const Outcome outcome = Run(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(meresszim::FileBytes(out), "X1;X2\n1,5;2\n");
  }
}

TEST_F(StatoolTest, WrongCommandLinesShowTheUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"dump"}, {"import", "in.csv"}, {"export", "a", "b"}, {"dump", "a", "b"}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.starts_with("usage: statool dump FILE\n"));
  }
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: statool dump FILE\n"));
}

// A text longer than SPSS holds is refused when the file is created, with the column named,
// and nothing is left at the output's path.
TEST_F(StatoolTest, ATextLongerThanSpssHoldsIsRefused) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  const std::string in = WriteText("hosszu.csv", "Megjegyzes\n" + std::string(32768, 'x') + "\n");
  const Outcome refused = Run({"convert", in, Path("hosszu.sav")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Megjegyzes holds a text longer than 32767 bytes"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(Path("hosszu.sav")));
  const std::string longest = WriteText("leghosszabb.csv", "Megjegyzes\n" + std::string(32766, 'x') + "y\n");
  ASSERT_EQ(Run({"convert", longest, Path("leghosszabb.sav")}).status, 0);
  EXPECT_EQ(Run({"dump", Path("leghosszabb.sav")}).out, meresszim::FileBytes(longest));
}

// What a conversion would lose of an SPSS file (here PSPP's variable roles and a custom
// attribute) is named and refused, unless --drop-unkept says to go on.
TEST_F(StatoolTest, ConvertRefusesToDropWhatItCannotKeepUnlessTold) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (std::system("pspp --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "pspp is not installed";
  const std::string in = Path("pspp.sav");
  const std::string syntax = WriteText("write.sps",
                                       "DATA LIST LIST /X1 X2.\nBEGIN DATA\n1 2\nEND DATA.\n"
                                       "VARIABLE ROLE /TARGET X2.\n"
                                       "VARIABLE ATTRIBUTE VARIABLES=X1 ATTRIBUTE=Egyseg('C').\n"
                                       "SAVE OUTFILE='" +
                                           in + "'.\n");
  ASSERT_EQ(std::system(("pspp -b " + syntax + " >/dev/null 2>&1").c_str()), 0);
  for (const char* out : {"out.sav", "out.csv"}) {
    SCOPED_TRACE(out);
    const Outcome refused = Run({"convert", in, Path(out)});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("variable roles (X2); custom variable attributes (X1.Egyseg)"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(Path(out)));
    EXPECT_EQ(Run({"convert", "--drop-unkept", in, Path(out)}).status, 0);
    EXPECT_EQ(Run({"dump", Path(out)}).out, "X1,X2\n1,2\n");
  }
}

}  // namespace
