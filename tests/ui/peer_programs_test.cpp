// The program among the statistics packages its users have: pandas and PSPP, which nobody here
// wrote, write designs that the series runner runs, and read back what it wrote; result files
// made through the main window are read by them too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "runner.h"
#include "support/main_window_fixture.h"

#include "support/peer_programs.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

// pandas' half: "write KIND PATH" writes a design with a run label before the three factors;
// "check KIND PATH" reads the run's output and checks that the design is unchanged and that
// "EREDMENY" follows it with one non-zero measurement per run; "result KIND PATH N" reads a
// result file of N measurements and prints its values.
constexpr const char* kPandas = R"PY(
import sys
import numpy as np
import pandas as pd
from pandas_files import read, write

stage, kind, path = sys.argv[1:4]

def design():
    return pd.DataFrame({
        'Futás': ['f1', 'f2', 'f;3', 'f "4"'],
        'X1': [0.0, 240.0, 120.5, 1 / 3],
        'X2': [210.0, 490.0, 350.25, 400.0],
        'X3': [0.0, 100.0, 50.0, 2.5e-3],
    })

if stage == 'write':
    write(design(), kind, path, variable_labels={'X1': 'Hőmérséklet'})
elif stage == 'check':
    back, want = read(kind, path), design()
    assert list(back.columns) == list(want.columns) + ['EREDMENY'], list(back.columns)
    for name in want.columns:
        assert list(back[name]) == list(want[name]), (name, list(back[name]))
    result = back['EREDMENY'].to_numpy(dtype='float64')
    assert np.isfinite(result).all() and (result != 0).all(), list(result)
    if kind == 'stata':
        with pd.io.stata.StataReader(path) as reader:
            assert reader.variable_labels()['X1'] == 'Hőmérséklet'
else:
    back = read(kind, path)
    assert list(back.columns) == ['X1', 'X2', 'X3', 'EREDMENY'], list(back.columns)
    assert len(back) == int(sys.argv[4]), len(back)
    for row in back.itertuples(index=False):
        print(' '.join(repr(float(v)) for v in row))
)PY";

class PeerProgramsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    if (!HasPandas()) GTEST_SKIP() << "python3 with pandas is not installed";
    script_ = dir_.MakeFile("Adatok/peer.py", kPandas);
  }

  std::string Pandas(const std::string& arguments) {
    const CommandOutput pandas = RunLogged(PythonScript(script_, arguments), dir_.File("pandas.out"));
    EXPECT_EQ(pandas.status, 0) << pandas.text;
    return pandas.text;
  }

  std::string script_;
};

struct PandasDesign {
  const char* kind;
  const char* file;
};

class PandasDesignTest : public PeerProgramsTest, public testing::WithParamInterface<PandasDesign> {};

TEST_P(PandasDesignTest, RunsAndReadsBackInPandas) {
  if (RefusedWithoutReadStat(GetParam().file)) GTEST_SKIP() << "this build has no ReadStat, so no Stata files";
  const std::string design = dir_.File(GetParam().file);
  Pandas(std::string("write ") + GetParam().kind + " " + design);
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunSeriesCommand({design, "--first-column", "1"}, ModelConfiguration(), out, err, false),
            kRunnerSuccess)
      << err.str();
  Pandas(std::string("check ") + GetParam().kind + " " + design);
}

INSTANTIATE_TEST_SUITE_P(Formats, PandasDesignTest,
                         testing::Values(PandasDesign{"comma", "terv.csv"},
                                         PandasDesign{"hungarian", "terv_hu.csv"},
                                         PandasDesign{"stata", "terv.dta"}),
                         [](const testing::TestParamInfo<PandasDesign>& info) { return info.param.kind; });

// A result file made by clicks on "Fájl megnyitása...", "Számol" three times and "Fájl bezárása".
TEST_F(PeerProgramsTest, ResultFilesFromTheWindowReadInPandas) {
  for (const auto& [file, kind] : {std::pair<const char*, const char*>{"eredmeny.csv", "hungarian"},
                                   std::pair<const char*, const char*>{"eredmeny.dta", "stata"}}) {
    if (RefusedWithoutReadStat(file)) continue;
    SCOPED_TRACE(file);
    form_.reset();
    Start();  // Hungarian: a new CSV file gets semicolons and decimal commas
    dialogs_.fileAnswers = {dir_.File(file)};
    Click("Command3");
    ASSERT_TRUE(state_.Slot.DataFileOpen);
    std::vector<double> measured;
    for (int i = 0; i < 3; ++i) {
      Click("Command1");
      for (int j = 1; j <= 3; ++j) measured.push_back(state_.FactorValue[j]);
      measured.push_back(state_.LastResult);
    }
    Click("Command3");
    std::istringstream read(Pandas(std::string("result ") + kind + " " + dir_.File(file) + " 3"));
    std::vector<double> values;
    for (std::string number; read >> number;) values.push_back(std::strtod(number.c_str(), nullptr));
    EXPECT_EQ(values, measured) << "every digit of every measurement";
  }
}

// PSPP writes an SPSS design with labels and formats; after the run PSPP lists it whole.
TEST_F(PeerProgramsTest, PsppDesignRunsAndListsWithItsLabels) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPspp()) GTEST_SKIP() << "pspp is not installed";
  const std::string design = dir_.File("terv.sav");
  const std::string listing = dir_.File("listing.txt");
  const std::string write = dir_.MakeFile("Adatok/write.sps",
                                          "DATA LIST LIST /X1 (F8.2) X2 (F8.1) X3 (F8.3).\n"
                                          "BEGIN DATA\n0 210 0\n240 490 100\n120.5 350.25 50\nEND DATA.\n"
                                          "VARIABLE LABELS X1 'Hőmérséklet' X2 'Nyomás'.\n"
                                          "SAVE OUTFILE='" + design + "'.\n");
  const std::string list =
      dir_.MakeFile("Adatok/list.sps", "GET FILE='" + design + "'.\nDISPLAY DICTIONARY.\nLIST.\n");
  ASSERT_TRUE(RunPspp(write));
  ASSERT_TRUE(PsppListing(list, listing));
  const std::string before = FileBytes(listing);
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunSeriesCommand({design}, ModelConfiguration(), out, err, false), kRunnerSuccess) << err.str();
  ASSERT_TRUE(PsppListing(list, listing));
  const std::string after = FileBytes(listing);
  // Each factor's line of the dictionary (label, level, width, alignment, formats) is as PSPP
  // wrote it, and "EREDMENY" follows them as a new scale variable.
  // (PSPP pads the table's columns to their widest cell, so blanks do not count.)
  const auto withoutBlanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::istringstream lines(before);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("|X")) {
      EXPECT_NE(withoutBlanks(after).find(withoutBlanks(line)), std::string::npos)
          << line << "\nmissing from\n"
          << after;
    }
  }
  for (const char* expected :
       {"Hőmérséklet", "Nyomás", "|EREDMENY|       4|", "Scale", "120.50|350.3| 50.000|"}) {
    EXPECT_NE(after.find(expected), std::string::npos) << expected << " missing from\n" << after;
  }
}

TEST_F(PeerProgramsTest, AnSpssResultFileFromTheWindowListsInPspp) {
  MERESSZIM_SKIP_WITHOUT_READSTAT();
  if (!HasPspp()) GTEST_SKIP() << "pspp is not installed";
  const std::string result = dir_.File("eredmeny.sav");
  const std::string listing = dir_.File("listing.txt");
  Start();
  dialogs_.fileAnswers = {result};
  Click("Command3");
  Click("Command1");
  Click("Command1");
  Click("Command3");
  const std::string list = dir_.MakeFile("Adatok/list.sps", "GET FILE='" + result + "'.\nLIST.\n");
  ASSERT_TRUE(PsppListing(list, listing));
  const std::string text = FileBytes(listing);
  std::string compact = text;
  std::erase(compact, ' ');
  EXPECT_NE(compact.find("|X1|X2|X3|EREDMENY|"), std::string::npos) << text;
  std::istringstream lines(compact);
  int rows = 0;
  for (std::string line; std::getline(lines, line);)
    rows += line.starts_with("|") && !line.starts_with("|X1") ? 1 : 0;
  EXPECT_EQ(rows, 2) << "one row per measurement, no empty last case\n" << text;
}

}  // namespace
}  // namespace meresszim
