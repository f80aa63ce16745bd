// The sample designs made from a model table: their shape, and every one of them loaded as a
// design file against the model it was made from, as the program loads it. Last, the files the
// build put into "Adatok", loaded against the model the program is built with.
#include "series/sample_designs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/configuration.h"
#include "model_table_file.h"
#include "series/design_file.h"
#include "support/design_files.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

ProgramState ModelOf(const std::string& tablePath) {
  std::ifstream in(tablePath);
  ProgramState model;
  model.DecimalSeparator = ".";
  LoadModelConfiguration(model, ReadModelTable(in, tablePath).table, model.DecimalSeparator);
  return model;
}

// What the program says when it loads the file against the model: Loaded, or where it failed.
std::string LoadAgainst(ProgramState& model, const std::string& path, bool runOrderFirst) {
  const OpenResult opened = OpenDesignFile(model.Slot, path, '.');
  if (opened.outcome != OpenOutcome::Opened) return MessageFor(opened)->text;
  const bool chooses = FactorColumnsToChoose(model);
  EXPECT_EQ(chooses, runOrderFirst) << path;
  // The factors stand after the run order.
  const DesignLoadResult loaded = ValidateDesignFile(model, chooses ? std::int16_t{1} : std::int16_t{0},
                                                     [](std::int64_t, std::int64_t) {});
  CloseSlot(model.Slot);
  if (loaded.outcome == DesignLoadOutcome::Loaded) return "Loaded";
  const std::optional<UserMessage> message = MessageFor(loaded);
  return message ? message->text : "no message";
}

struct TableCase {
  const char* name;
  std::string path;
};

class SampleDesignsTest : public testing::TestWithParam<TableCase> {};

TEST_P(SampleDesignsTest, FitTheModelTheyAreMadeFrom) {
  ProgramState model = ModelOf(GetParam().path);
  const int n = model.FactorCount;
  const std::vector<SampleDesign> designs = MakeSampleDesigns(model);
  ASSERT_EQ(designs.size(), 3u);
  const std::size_t factorial = std::size_t{1} << std::min(n, 7);

  const SampleDesign& full = designs[0];
  EXPECT_EQ(full.name, "teljes_faktoros");
  ASSERT_EQ(full.runs.size(), factorial + 3);
  EXPECT_EQ(std::set(full.runs.begin(), full.runs.begin() + factorial).size(), factorial) << "repeated corner";
  for (int i = 1; i <= n; ++i) {
    std::set<double> levels;
    for (std::size_t run = 0; run < factorial; ++run) levels.insert(full.runs[run][i - 1]);
    EXPECT_EQ(levels.size(), 2u) << "factor " << i;
    const double centre = (model.FactorMin[i] + model.FactorMax[i]) / 2;
    const double width = model.FactorMax[i] - model.FactorMin[i];
    EXPECT_NEAR(*levels.begin(), centre - width / 4, width * 1e-3) << "factor " << i;
    EXPECT_NEAR(*levels.rbegin(), centre + width / 4, width * 1e-3) << "factor " << i;
    EXPECT_NEAR(full.runs.back()[i - 1], centre, width * 1e-3) << "factor " << i;
  }

  const SampleDesign& composite = designs[1];
  EXPECT_EQ(composite.name, "kozponti_osszetett");
  ASSERT_EQ(composite.runs.size(), factorial + 2 * n + 4);
  const double alpha = std::pow(static_cast<double>(factorial), 0.25);
  for (int i = 1; i <= n; ++i) {
    const double half = (model.FactorMax[i] - model.FactorMin[i]) / 2;
    const double cube = composite.runs[0][i - 1] - (model.FactorMin[i] + half);
    // Rotatable, but for the rounding of the cube's level to a thousandth of the range.
    EXPECT_NEAR(std::abs(cube) * alpha, half, alpha * half / 1000) << "factor " << i;
    EXPECT_EQ(composite.runs[factorial + 2 * (i - 1)][i - 1], model.FactorMin[i]);
    EXPECT_EQ(composite.runs[factorial + 2 * (i - 1) + 1][i - 1], model.FactorMax[i]);
  }

  const SampleDesign& ordered = designs[2];
  EXPECT_EQ(ordered.variables.front(), "SORREND");
  ASSERT_EQ(ordered.runs.size(), factorial + 2);
  std::multiset<std::vector<double>> factorRuns, expected(full.runs.begin(), full.runs.end() - 1);
  for (std::size_t run = 0; run < ordered.runs.size(); ++run) {
    EXPECT_EQ(ordered.runs[run][0], static_cast<double>(run + 1));
    factorRuns.insert(std::vector<double>(ordered.runs[run].begin() + 1, ordered.runs[run].end()));
  }
  EXPECT_EQ(factorRuns, expected);

  // Each of them, written as a data file, loads against the model without a complaint.
  const TempDir dir;
  for (const SampleDesign& design : designs) {
    const std::string path = dir.File(design.name + ".sta");
    WriteDataFile(path, design.variables, design.runs);
    EXPECT_EQ(LoadAgainst(model, path, design.variables.size() > static_cast<std::size_t>(n)), "Loaded") << design.name;
  }
}

// A model of nine factors: the fraction of 128 runs.
std::string NineFactorTable(const TempDir& dir) {
  std::ofstream out(dir.File("kilenc.txt"));
  out << "0 9\n";
  for (int i = 1; i <= 9; ++i)
    out << 5 * i - 4 << " " << i << "\n" << 5 * i - 3 << " " << 10 * i << "\n" << 5 * i - 2 << " " << 2 * i << "\n"
        << 5 * i - 1 << " -1\n" << 5 * i << " 1\n";
  for (int k = 100; k <= 111; ++k) out << k << " 1\n";
  out << "200 1\n201 1\n202 2\n203 1\n204 0\n999 0\n";
  return dir.File("kilenc.txt");
}

const TempDir kTables;

INSTANTIATE_TEST_SUITE_P(
    Tables, SampleDesignsTest,
    testing::Values(TableCase{"Shipped", MERESSZIM_SHIPPED_TABLE},
                    TableCase{"TeachersExample", MERESSZIM_SOURCE_DIR "/docs/teacher-model-example.txt"},
                    TableCase{"FourFactorsWithFractionalRanges", MERESSZIM_SOURCE_DIR "/tests/app/data/teacher-model-table.txt"},
                    TableCase{"NineFactors", NineFactorTable(kTables)}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// The files the build made for "Adatok", both forms of each, against the program's own model.
TEST(BuiltSampleDesigns, LoadAgainstTheProgramsModel) {
  ProgramState model = ModelOf(MERESSZIM_MODEL_TABLE);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MERESSZIM_PROGRAM_DIR "/Adatok")) {
    const std::string name = entry.path().stem().string();
    if (name != "teljes_faktoros" && name != "kozponti_osszetett" && name != "sorrend_es_faktorok") continue;
    ++files;
    EXPECT_EQ(LoadAgainst(model, entry.path().string(), name == "sorrend_es_faktorok"), "Loaded") << entry.path();
  }
  EXPECT_EQ(files, 6);
}

}  // namespace
}  // namespace meresszim
