/*
 * Drives the design-file workflow end to end on files written to a temporary folder.
 * OpenDesignFile opens a design into the state's slot, FactorColumnsToChoose decides whether the
 * column chooser's answer is needed, ValidateDesignFile checks each factor value against the
 * model's ranges, and RunSeries writes a result variable into the file. MessageFor turns each
 * outcome into the user's message. The tests check outcomes, the open flag left behind, progress
 * reports, and that refused or failed steps leave the file's bytes unchanged.
 */
#include "series/design_file.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <filesystem>

#include "app/configuration.h"
#include "model/simulation.h"
#include "support/design_files.h"
#include "support/excel_csv.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

class DesignFileTest : public testing::Test {
 protected:
  DesignFileTest() {
    state_.DecimalSeparator = ".";
    // The separator is set first because LoadModelConfiguration receives it.
    LoadModelConfiguration(state_, ModelConfiguration(), state_.DecimalSeparator);
  }

  // Both steps of a load, with the column dialog's answer between them as the window gives it;
  // a failed open counts as OpenFailed.
  DesignLoadOutcome Load(const std::string& path, std::int16_t chosenColumn = kColumnDialogCancelled) {
    // The chooser count and the last result are reset so each Load reports only itself. progress_
    // is not reset: it collects across loads until a test clears it.
    chooserCalls_ = 0;
    lastLoad_ = {};
    const OpenResult opened = OpenDesignFile(state_.Slot, path, '.');
    if (opened.outcome != OpenOutcome::Opened) {
      lastMessage_ = MessageFor(opened);
      return DesignLoadOutcome::OpenFailed;
    }
    // Without a chooser, the factors start at the first column, index 0.
    std::int16_t firstColumn = 0;
    if (FactorColumnsToChoose(state_)) {
      ++chooserCalls_;
      // The answer is passed on as given; the default kColumnDialogCancelled stands for a closed
      // dialog.
      firstColumn = chosenColumn;
    }
    // ValidateDesignFile also runs for a cancelled answer and decides the outcome itself.
    lastLoad_ = ValidateDesignFile(state_, firstColumn, [&](std::int64_t done, std::int64_t total) {
      progress_.emplace_back(done, total);
    });
    lastMessage_ = MessageFor(lastLoad_);
    return lastLoad_.outcome;
  }

  TempDir dir_;
  DesignLoadResult lastLoad_;
  std::optional<UserMessage> lastMessage_;
  ProgramState state_;
  int chooserCalls_ = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress_;
};

TEST_F(DesignFileTest, LoadsAFactorsOnlyFileWithoutAskingAndRunsIt) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  ASSERT_EQ(Load(path), DesignLoadOutcome::Loaded);
  EXPECT_EQ(chooserCalls_, 0);
  EXPECT_EQ(state_.FirstFactorColumn, 0);
  EXPECT_TRUE(state_.Slot.DataFileOpen);
  // Validation's count ends equal to its total, 27 here, while the run below ends at 9, once per
  // case.
  EXPECT_EQ(progress_.back(), std::make_pair(std::int64_t{27}, std::int64_t{27}));

  progress_.clear();
  ASSERT_EQ(RunSeries(state_, [&](std::int64_t d, std::int64_t t) { progress_.emplace_back(d, t); }).outcome,
            SeriesRunOutcome::Finished);
  // A finished run leaves the slot closed.
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(progress_.back(), std::make_pair(std::int64_t{9}, std::int64_t{9}));

  const StaHandle h = StaOpenFile(path.c_str());
  ASSERT_EQ(StaGetNVars(h), 4);
  char name[10] = {};
  StaGetVarName(h, 4, name);
  // The result variable is added as variable 4, after the three factors.
  EXPECT_STREQ(name, "EREDMENY");
  for (std::int32_t c = 1; c <= 9; ++c) {
    double x1 = 0, x2 = 0, y = 0;
    StaGetData(h, 1, c, &x1);
    StaGetData(h, 2, c, &x2);
    StaGetData(h, 4, c, &y);
    state_.FactorValue[1] = x1;
    state_.FactorValue[2] = x2;
    EXPECT_NE(y, 0.0);
    // Each result must be non-zero and within the tolerance of the noiseless response for that
    // case's x1 and x2. x3 is used as the run left it.
    EXPECT_NEAR(y, NoiselessResponse(state_), 2 * 25 / std::sqrt(5.0)) << "case " << c;
  }
  StaCloseFile(h);
  EXPECT_EQ(state_.FactorValue[3], 50);  // the last case's values stay behind
}

TEST_F(DesignFileTest, FactorsAfterOtherVariablesAreFoundThroughTheChooser) {
  const std::string path = dir_.File("sorrend.sta");
  std::vector<std::vector<double>> cases;
  for (std::size_t i = 0; i < kFactorial.size(); ++i) {
    // Each case starts with a running number and a block value before the factors.
    cases.push_back({static_cast<double>(i + 1), 1.0});
    cases.back().insert(cases.back().end(), kFactorial[i].begin(), kFactorial[i].end());
    cases.back().push_back(-1);  // a variable after the factors
  }
  WriteDataFile(path, {"SORREND", "BLOKK", "X1", "X2", "X3", "MEGJ"}, cases);
  // The answer 2 is a zero-based column, selecting X1, the third variable.
  ASSERT_EQ(Load(path, 2), DesignLoadOutcome::Loaded);
  EXPECT_EQ(chooserCalls_, 1);
  EXPECT_EQ(progress_.back().first, progress_.back().second);  // full width with the last value
  ASSERT_EQ(RunSeries(state_, {}).outcome, SeriesRunOutcome::Finished);
  EXPECT_EQ(state_.FactorValue[1], 120);  // read from variable 3, not 1

  // Further runs of the same file add "EREDMENY2", "EREDMENY3" after the last variable, and say so.
  for (const std::string expected : {"EREDMENY2", "EREDMENY3"}) {
    // Reloading with the same answer works because the result variables are appended after the
    // last variable and do not shift the factors.
    ASSERT_EQ(Load(path, 2), DesignLoadOutcome::Loaded);
    const SeriesRunResult run = RunSeries(state_, {});
    ASSERT_EQ(run.outcome, SeriesRunOutcome::Finished);
    EXPECT_EQ(run.resultName, expected);
    const std::optional<UserMessage> message = MessageFor(run);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "Az eredmények szimulációja sikeresen befejeződött!\r\n\r\nA fájlban már volt EREDMENY "
                             "nevű változó, ezért az eredmények az új " + expected + " nevű változóba kerültek.");
  }
  const StaHandle h = StaOpenFile(path.c_str());
  EXPECT_EQ(StaGetNVars(h), 9);
  char name[10] = {};
  // Variables 1 to 6 are the file's own, so the three results sit at 7, 8 and 9.
  for (const auto& [variable, expected] : {std::pair{7, "EREDMENY"}, {8, "EREDMENY2"}, {9, "EREDMENY3"}}) {
    StaGetVarName(h, static_cast<std::int16_t>(variable), name);
    EXPECT_STREQ(name, expected);
  }
  // No second variable of a name, also in another letter case.
  EXPECT_EQ(StaSetVarName(h, 1, "eredmeny2"), static_cast<StaStatus>(StaError::kBadName));
  // Giving a variable the name it already has is no clash, so it succeeds with status 0.
  EXPECT_EQ(StaSetVarName(h, 9, "EREDMENY3"), 0);
  StaCloseFile(h);
}

TEST_F(DesignFileTest, RejectedLoadsLeaveTheFileClosedAndUnaltered) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> cases;
    DesignLoadOutcome expected;
  };
  // NaN stands for a missing value, which counts as out of range.
  const double nan = std::nan("");
  const Case cases[] = {
      {"AboveMaximum", {{40, 260, 20}, {240.5, 260, 20}}, DesignLoadOutcome::ValueOutOfRange},
      {"BelowMinimum", {{40, 209, 20}}, DesignLoadOutcome::ValueOutOfRange},
      {"Missing", {{40, nan, 20}}, DesignLoadOutcome::ValueOutOfRange},
      {"Bounds", {{0, 210, 0}, {240, 490, 100}}, DesignLoadOutcome::Loaded},
      {"NoCases", {}, DesignLoadOutcome::Loaded},
  };
  // Ranges are inclusive: the Bounds case lies exactly on 0–240, 210–490 and 0–100 and loads. A
  // file with no cases loads too.
  for (const Case& c : cases) {
    const std::string path = dir_.File(std::string(c.name) + ".sta");
    WriteDataFile(path, {"A", "B", "C"}, c.cases);
    // The bytes are taken before loading to show that neither a refusal nor an accepted load
    // writes to the file.
    const std::string before = FileBytes(path);
    EXPECT_EQ(Load(path), c.expected) << c.name;
    EXPECT_EQ(state_.Slot.DataFileOpen, c.expected == DesignLoadOutcome::Loaded) << c.name;
    // An accepted load leaves the file open. It is closed here so the next case's open does not
    // find the slot taken.
    if (state_.Slot.DataFileOpen) {
      StaCloseFile(state_.Slot.DataFileHandle);
      state_.Slot.DataFileOpen = false;
    }
    EXPECT_EQ(FileBytes(path), before) << c.name;
  }
  // A file that does not exist fails at the open step, before validation.
  EXPECT_EQ(Load(dir_.File("nincs.sta")), DesignLoadOutcome::OpenFailed);
}

TEST_F(DesignFileTest, OutOfRangeMessageSaysWhichRunFactorAndValue) {
  struct Case {
    const char* name;
    std::vector<std::string> variables;
    std::vector<std::vector<double>> cases;
    std::int16_t firstColumn;
    std::string where;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"SecondFactorOfThirdRun",
       {"X1", "X2", "X3"},
       {{40, 260, 20}, {200, 440, 80}, {120, 490.5, 50}, {120, 1e6, 50}},
       0,
       "Kísérlet (eset): 3\r\nVáltozó: X2 (faktor: x2)\r\nÉrték: 490.5\r\nÉrtelmezési tartomány: 210 – 490"},
      {"AfterOtherVariables",
       {"SORREND", "HOMERS", "NYOMAS", "IDO"},
       {{1, 40, 260, 20}, {2, 40, 260, -0.25}},
       1,
       "Kísérlet (eset): 2\r\nVáltozó: IDO (faktor: x3)\r\nÉrték: -0.25\r\nÉrtelmezési tartomány: 0 – 100"},
      {"MissingValue",
       {"X1", "X2", "X3"},
       {{nan, 260, 20}},
       0,
       "Kísérlet (eset): 1\r\nVáltozó: X1 (faktor: x1)\r\nÉrték: hiányzik\r\nÉrtelmezési tartomány: 0 – 240"},
  };
  QLocale::setDefault(QLocale::c());  // the numbers of the message follow the user's locale
  const std::string refusal = "A faktorok értékeinek az értelmezési tartományon belül kell lenniük!\r\n\r\n";
  for (const Case& c : cases) {
    const std::string path = dir_.File(std::string(c.name) + ".sta");
    WriteDataFile(path, c.variables, c.cases);
    // The first bad case in file order is reported: case 4 also holds 1e6, but case 3 comes first.
    // With firstColumn 1 the factors are HOMERS, NYOMAS and IDO, so IDO is factor x3.
    ASSERT_EQ(Load(path, c.firstColumn), DesignLoadOutcome::ValueOutOfRange) << c.name;
    const std::optional<UserMessage>& message = lastMessage_;
    ASSERT_TRUE(message) << c.name;
    EXPECT_EQ(message->title, "Hibás adat") << c.name;
    // The message is the fixed refusal, a blank line, then the case, the variable with its factor,
    // the value and the range, with lines joined by CR LF.
    EXPECT_EQ(message->text, refusal + c.where) << c.name;
    EXPECT_EQ(message->icon, MessageIcon::Exclamation) << c.name;
  }
}

// Designs from spreadsheets: a file a spreadsheet holds (its lock file beside it), and a factor
// column of text, are refused with the open-failure message and the reason.
TEST_F(DesignFileTest, SpreadsheetDesignsThatCannotBeRunSayWhy) {
  using namespace std::string_view_literals;
  const struct {
    const char* name;
    std::string_view csv;
    bool heldBySpreadsheet;
    const char* cause;  // Hungarian alone: never the engine's English detail
  } cases[] = {
      {"HeldBySpreadsheet", "X1;X2;X3\n10;250;50\n", true,
       "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja. Ezt a mellette álló „LOCK” "
       "zárolófájl jelzi, amely szerint a fájlt Kiss Anna felhasználó nyitotta meg a(z) labor-pc gépen, ekkor: "
       "01.02.2026 10:00.\r\n\r\nHa az a program már nem fut (például összeomlott), törölje a zárolófájlt, és "
       "próbálja újra."},
      {"TextFactor", "X1;X2;X3\n10;magas;50\n", false,
       "Ok: a(z) „X2” oszlop (2. faktor) szöveget tartalmaz, nem számokat."},
      {"NulBytes", "X1;X2;X3\n10\0;250;50\n"sv, false, "Ok: a fájl nem adatfájl, vagy nem támogatott formátumú."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The file sits in a subfolder so the lock file can be created beside it.
    const std::string path = dir_.MakeFile(std::string("Adatok/") + test.name + ".csv", std::string(test.csv));
    std::string cause = test.cause;
    if (test.heldBySpreadsheet) {
      // LibreOffice's fields: full name, login, host, time, profile.
      const std::string lock = dir_.MakeFile(std::string("Adatok/.~lock.") + test.name + ".csv#",
                                             "Kiss Anna,anna,labor-pc,01.02.2026 10:00,file:///home/anna;");
      // The expected cause quotes the lock file's full path in place of the word LOCK.
      cause.replace(cause.find("LOCK"), 4, lock);
    }
    // Every case is refused at the open step, so the chooser is never consulted and the slot stays
    // closed.
    EXPECT_EQ(Load(path), DesignLoadOutcome::OpenFailed);
    EXPECT_FALSE(state_.Slot.DataFileOpen);
    const std::optional<UserMessage>& message = lastMessage_;
    ASSERT_TRUE(message);
    EXPECT_EQ(
        message->text,
        std::string("A fájl megnyitása NEM sikerült !\r\n\r\nZárja be az adatfájlt a Statistica programban."
                    "\r\n\r\n") +
            cause);
  }
}

// A design saved by Excel in any of its encodings shows its names in the column list and in
// the messages as they read (never as "H�m�rs�klet"), and its cleared rows are no runs.
TEST_F(DesignFileTest, ExcelsCsvFilesShowTheirNamesAndSkipClearedRows) {
  QLocale::setDefault(QLocale::c());
  // Each ExcelCsvFiles entry holds the same table in one encoding. Three cases remain once cleared
  // rows are skipped.
  for (const ExcelCsv& excel : ExcelCsvFiles()) {
    SCOPED_TRACE(excel.name);
    const std::string path = dir_.MakeFile(std::string("Adatok/") + excel.name + ".csv", excel.bytes);
    const StaHandle h = StaOpenFile(path.c_str());
    EXPECT_EQ(ColumnListEntries(h, ShowsWholeNames(path)),
              (std::vector<std::string>{"1 - Hőmérséklet", "2 - Idő", "3 - Nyomás", "4 - Megjegyzés"}));
    EXPECT_EQ(StaGetNCases(h), 3);
    StaCloseFile(h);
    // Answer 0 takes the first three columns as factors. The test closes the handle itself so the
    // next file can open into the slot.
    ASSERT_EQ(Load(path, 0), DesignLoadOutcome::Loaded);
    StaCloseFile(state_.Slot.DataFileHandle);
    state_.Slot.DataFileOpen = false;

    // The same file with a time beyond the model's range names the factor's column.
    std::string outOfRange = excel.bytes;
    // A separator longer than one byte marks a UTF-16 file, so the digits are searched for and
    // written as UTF-16 bytes.
    const std::string time = excel.separator.size() == 1 ? "300" : Utf16Bytes(u"300");
    const std::string beyond = excel.separator.size() == 1 ? "999" : Utf16Bytes(u"999");
    outOfRange.replace(outOfRange.find(time), time.size(), beyond);
    const std::string bad = dir_.MakeFile(std::string("Adatok/") + excel.name + "-rossz.csv", outOfRange);
    ASSERT_EQ(Load(bad, 0), DesignLoadOutcome::ValueOutOfRange);
    ASSERT_TRUE(lastMessage_);
    // 999 is outside x2's range, and the column's name must read as in the file's own encoding.
    EXPECT_NE(lastMessage_->text.find("Kísérlet (eset): 3\r\nVáltozó: Idő (faktor: x2)\r\nÉrték: 999"),
              std::string::npos)
        << lastMessage_->text;
  }
}

TEST_F(DesignFileTest, CancelledColumnsCloseTheFile) {
  const std::string path = dir_.File("ket.sta");
  WriteDataFile(path, {"A", "B"}, {{1, 2}});
  // The chooser is consulted, and the default cancelled answer ends the load with the file closed.
  EXPECT_EQ(Load(path), DesignLoadOutcome::ColumnsCancelled);
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  const StaHandle h = StaOpenFile(path.c_str());  // not locked any more
  EXPECT_NE(h, 0);
  StaCloseFile(h);
}

TEST_F(DesignFileTest, AnEmptyDesignStillGetsTheResultVariable) {
  const std::string path = dir_.File("ures.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, {});
  ASSERT_EQ(Load(path), DesignLoadOutcome::Loaded);
  // A design with no cases still finishes and gains the result variable with no values.
  EXPECT_EQ(RunSeries(state_, {}).outcome, SeriesRunOutcome::Finished);
  const StaHandle h = StaOpenFile(path.c_str());
  EXPECT_EQ(StaGetNVars(h), 4);
  EXPECT_EQ(StaGetNCases(h), 0);
  StaCloseFile(h);
}

// The run is made in memory and fails at its commit when the disk refuses it: the failure is
// reported and the design comes out byte for byte as it was.
TEST_F(DesignFileTest, AFailedWriteIsReportedInsteadOfSuccess) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  const std::string before = FileBytes(path);
  ASSERT_EQ(Load(path), DesignLoadOutcome::Loaded);
  {
    // FullDisk acts only within this block, so only the run's commit meets the refusal.
    FullDisk full;
    EXPECT_EQ(RunSeries(state_, {}).outcome, SeriesRunOutcome::WriteFailed);
  }
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(MessageFor(SeriesRunOutcome::WriteFailed)->icon, MessageIcon::Exclamation);
  EXPECT_EQ(FileBytes(path), before);
  // Both the raw bytes and the read-back cases match, so the failed commit left nothing partly
  // written.
  EXPECT_EQ(ReadDataFile(path).cases, kFactorial);
}

// The window's run as the runner's: results measured on another student's model are not run
// again under this student's code, whose label would take their origin away.
TEST_F(DesignFileTest, ResultsOfAnotherStudentsModelAreNotRunAgainUnderThisCode) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  state_.StudentCode = "XYZ789";
  ASSERT_EQ(Load(path), DesignLoadOutcome::Loaded);
  // This run stores results under the first student code.
  ASSERT_EQ(RunSeries(state_, {}).outcome, SeriesRunOutcome::Finished);
  const std::string before = FileBytes(path);
  state_.StudentCode = "ABC123";
  ASSERT_EQ(Load(path, 0), DesignLoadOutcome::Loaded);
  const SeriesRunResult run = RunSeries(state_, {});
  // Under another code the run stops before writing, closes the file and leaves its bytes
  // unchanged.
  EXPECT_EQ(run.outcome, SeriesRunOutcome::OtherStudentsResults);
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(FileBytes(path), before);
  const std::optional<UserMessage> message = MessageFor(run);
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(message->text.find("a(z) XYZ789 kódú hallgató modellje adta, ezért ABC123 kóddal"), std::string::npos)
      << message->text;
}

TEST_F(DesignFileTest, ZeroResultsStopTheRun) {
  // With these three set to zero the run produces zero results, which RunSeries refuses.
  state_.ResponseSign = 0;
  state_.Coefficients[11] = 0;
  state_.NoiseSigma = 0;
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  ASSERT_EQ(Load(path), DesignLoadOutcome::Loaded);
  EXPECT_EQ(RunSeries(state_, {}).outcome, SeriesRunOutcome::ZeroResults);
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  const StaHandle h = StaOpenFile(path.c_str());
  EXPECT_EQ(StaGetNVars(h), 3) << "a stopped run leaves the design as it was";
  StaCloseFile(h);
}

// The run is one change: when it cannot be committed (here another program moved the file away
// during the run) the failure is reported and the design keeps its variables.
TEST_F(DesignFileTest, ARunThatCannotBeCommittedLeavesTheDesignAsItWas) {
  const std::string path = dir_.File("terv.sta");
  const std::string moved = dir_.File("elmozgatott.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  ASSERT_EQ(Load(path), DesignLoadOutcome::Loaded);
  // The callback renames the file after the second case, while the run still has it open.
  const auto moveAway = [&](std::int64_t done, std::int64_t) {
    if (done == 2) std::filesystem::rename(path, moved);
  };
  const SeriesRunResult run = RunSeries(state_, moveAway);
  EXPECT_EQ(run.outcome, SeriesRunOutcome::WriteFailed);
  // The status names a changed file, and the message must not claim the file was kept unchanged.
  EXPECT_EQ(run.failure, static_cast<StaStatus>(StaError::kFileChanged));
  const std::string text = MessageFor(run)->text;
  EXPECT_EQ(text.find("változatlan"), std::string::npos) << "the file was moved, not kept: " << text;
  EXPECT_NE(text.find("egy másik program időközben lecserélte"), std::string::npos) << text;
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  const StaHandle h = StaOpenFile(moved.c_str());
  // The moved file still has only its three factors and all its cases, so nothing of the run was
  // committed.
  EXPECT_EQ(StaGetNVars(h), 3);
  EXPECT_EQ(StaGetNCases(h), std::int32_t(kFactorial.size()));
  StaCloseFile(h);
}

TEST_F(DesignFileTest, OnlyADesignFileIsRun) {
  // The slot is marked open with a result file without opening anything, and both the run and a
  // further open are refused on that state alone.
  state_.Slot.DataFileOpen = true;
  state_.Slot.DataFileKind = OpenFileKind::ResultFile;
  EXPECT_EQ(RunSeries(state_, {}).outcome, SeriesRunOutcome::NoDesignFile);
  EXPECT_EQ(OpenDesignFile(state_.Slot, dir_.File("x.sta"), '.').outcome, OpenOutcome::AlreadyOpen);
}

// FactorBlockStart takes one flag per variable and the factor count. It returns the zero-based
// start only when exactly that many adjacent variables are selected. Otherwise it returns nothing
// and fills problem with the selection-error message.
TEST(FactorBlockStart, AcceptsOnlyOneBlockOfFactorCountEntries) {
  struct Case {
    std::vector<bool> selected;
    int start;  // -1: rejected
    const char* messageStart;
  };
  const Case cases[] = {
      {{true, true, true, false, false}, 0, ""},
      {{false, false, true, true, true}, 2, ""},  // ends at the last variable
      {{false, true, true, true, false}, 1, ""},
      {{true, true, false, false, false}, -1, "A kijelölt oszlopok számának"},
      {{true, true, true, true, false}, -1, "A kijelölt oszlopok számának"},
      {{true, false, true, true, false}, -1, "A kijelölt oszlopoknak egymás után"},
      {{true, true}, -1, "A kijelölt oszlopok számának"},
  };
  for (const Case& c : cases) {
    UserMessage problem;
    const auto start = FactorBlockStart(c.selected, 3, problem);
    // value_or(-1) maps a rejection onto the -1 the table uses.
    EXPECT_EQ(start.value_or(-1), c.start);
    if (!start) {
      EXPECT_EQ(problem.title, "Kijelölési hiba");
      // rfind at position 0 checks that the text begins with the expected words.
      EXPECT_EQ(problem.text.rfind(c.messageStart, 0), 0u) << problem.text;
    }
  }
  UserMessage problem;
  // With a factor count of 2, entries 1 and 2 form the block.
  EXPECT_EQ(FactorBlockStart({false, true, true, false}, 2, problem).value_or(-1), 1);  // other factor counts
}

TEST_F(DesignFileTest, ColumnListShowsNumberAndTrimmedNameThroughAShortBuffer) {
  const std::string path = dir_.File("nevek.sta");
  WriteDataFile(path, {"HOSSZU_NEV_12", "  X1 ", "EREDMENY", "Hőmérséklet"}, {});
  // Names in a .sta file are shown cut, so ShowsWholeNames is false here.
  ASSERT_FALSE(ShowsWholeNames(path));
  const StaHandle h = StaOpenFile(path.c_str());
  EXPECT_EQ(ColumnListEntries(h, ShowsWholeNames(path)),
            (std::vector<std::string>{"1 - HOSSZU_NE", "2 - X1", "3 - EREDMENY", "4 - Hőmérs"}));
  StaCloseFile(h);
  const char buffer[10] = {'A', 'B', '\0', 'D', 'E', 'F', 'G', 'H', 'I', '\0'};
  // Reading stops at the first NUL within the buffer's size, so only "AB" is taken.
  EXPECT_EQ(CStringToText(buffer, sizeof buffer), "AB");
}

// The exchange formats hold long names; cut to 9 bytes, these three would all read "Hőmérs".
TEST_F(DesignFileTest, ColumnListAndMessagesShowTheWholeNamesOfExchangeFiles) {
  const std::string path = dir_.MakeFile("Adatok/hosszu.csv",
                                         "Hőmérséklet_A;Hőmérséklet_B;Hőmérséklet_C;Megjegyzés\n10;250;999;a\n");
  ASSERT_TRUE(ShowsWholeNames(path));
  // 999 in the third column is outside x3's range, and the reported name is the column's whole
  // name.
  EXPECT_EQ(Load(path, 0), DesignLoadOutcome::ValueOutOfRange);
  ASSERT_TRUE(lastLoad_.outOfRange);
  EXPECT_EQ(lastLoad_.outOfRange->variableName, "Hőmérséklet_C");
  const StaHandle h = StaOpenFile(path.c_str());
  // No name is cut here, so the three similar names stay distinct.
  EXPECT_EQ(ColumnListEntries(h, ShowsWholeNames(path)),
            (std::vector<std::string>{"1 - Hőmérséklet_A", "2 - Hőmérséklet_B", "3 - Hőmérséklet_C",
                                      "4 - Megjegyzés"}));
  StaCloseFile(h);
}

}  // namespace
}  // namespace meresszim
