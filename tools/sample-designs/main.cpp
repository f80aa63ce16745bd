// meresszim-sample-designs TABLE OUTDIR: a build tool that makes the sample design files from the
// model table the program is built with (series/sample_designs.h) and writes each as CSV with
// commas and decimal points into OUTDIR, for statool to turn into the files of "Adatok".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/configuration.h"
#include "model/decimal.h"
#include "model_table_file.h"
#include "series/sample_designs.h"

namespace meresszim {
namespace {

bool WriteCsv(const SampleDesign& design, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t v = 0; v < design.variables.size(); ++v) out << (v > 0 ? "," : "") << design.variables[v];
  out << '\n';
  for (const std::vector<double>& run : design.runs) {
    for (std::size_t v = 0; v < run.size(); ++v) {
      char number[32];
      std::snprintf(number, sizeof number, "%.15g", run[v]);
      out << (v > 0 ? "," : "") << number;
    }
    out << '\n';
  }
  out.close();
  return static_cast<bool>(out);
}

int MakeSamples(const std::filesystem::path& tablePath, const std::filesystem::path& outDir) {
  std::ifstream in(tablePath, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << tablePath.string() << '\n';
    return 1;
  }
  ProgramState model;
  try {
    const ModelTableFile file = ReadModelTable(in, tablePath.filename().string());
    model.DecimalSeparator = DetectDecimalSeparator([](const std::string& text) { return text; });
    // The designs need the factors' ranges only, which every student's variant shares: the
    // table is read as the unvaried model.
    LoadModelConfiguration(model, file.table.With(kVariantsKey, "0"), model.DecimalSeparator);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  for (const SampleDesign& design : MakeSampleDesigns(model)) {
    const std::filesystem::path path = outDir / (design.name + ".csv");
    if (!WriteCsv(design, path)) {
      std::cerr << "cannot write " << path.string() << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace meresszim

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: meresszim-sample-designs TABLE OUTDIR\n";
    return 2;
  }
  return meresszim::MakeSamples(argv[1], argv[2]);
}
