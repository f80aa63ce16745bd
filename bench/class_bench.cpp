// The evening before the grades are due: a class of 30 students, each with a central composite
// design of 18 measurements handed in three times (CSV, .sav and .sta), checked and graded by
// one `class` command into the class page, a page per file and the grade book. The baseline is
// one `check` of one file, timed in the same iterations; "per_file_ratio" is the class run's
// cost per file over that check's. The whole run should stay under 10 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QLocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/configuration.h"
#include "class_list.h"
#include "model/simulation.h"
#include "paired_timings.h"
#include "statfile/statfile_internal.h"
#include "teacher.h"

namespace {

namespace fs = std::filesystem;
namespace statfile = meresszim::statfile;
using meresszim::bench::Clock;
using meresszim::bench::PairedTimings;

// Thirty student codes, each handing in three files, so a class run checks 3 × 30 = 90 files, the
// divisor of "per_file_ratio" below.
constexpr int kStudents = 30;

// The process id in the name keeps two runs of the benchmark on one machine apart; "beadott"
// receives the handed-in files, and the destructor deletes the whole tree.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("class_bench_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path / "beadott"); }
  ~Folder() { fs::remove_all(path); }
};

// Writes one student's 18 measurements as `code`.csv, `code`.sav and `code`.sta, all with the file
// label "Hallgatói kód: " + code; returns false at the first write that fails.
bool WriteFiles(const fs::path& folder, const std::string& code, std::uint32_t seed) {
  meresszim::ProcessModel model = meresszim::teacher::StudentModel(meresszim::ModelConfiguration(), code);
  meresszim::NoiseGenerator noise{seed};
  // Coded design points: four corners, four axial points at ±1.4, six centre points and four at
  // ±0.5. Mapping to real values: coded −1.4 gives mid + (−1.4/1.4)·(max−min)/2 = FactorMin, and
  // coded 1.4 gives FactorMax.
  const double points[][2] = {{-1, -1},  {1, -1},  {-1, 1},    {1, 1},       {-1.4, 0},   {1.4, 0},
                              {0, -1.4}, {0, 1.4}, {0, 0},     {0, 0},       {0, 0},      {0, 0},
                              {0, 0},    {0, 0},   {0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}};
  statfile::Dataset data;
  for (const char* name : {"X1", "X2", "X3", "EREDMENY"})
    data.columns.push_back({name, statfile::ColumnKind::Number, {}, {}, {}});
  for (const auto& p : points) {
    // Factors are indexed from 1, and only factors 1 and 2 change; X3 keeps whatever the model
    // already holds for factor 3.
    for (int i = 1; i <= 2; ++i)
      model.FactorValue[i] = (model.FactorMin[i] + model.FactorMax[i]) / 2 +
                             p[i - 1] / 1.4 * (model.FactorMax[i] - model.FactorMin[i]) / 2;
    for (int i = 0; i < 3; ++i)
      data.columns[static_cast<std::size_t>(i)].numbers.push_back(model.FactorValue[i + 1]);
    // Each measurement draws from the student's own seeded noise, so a given seed always gives the
    // same data.
    data.columns[3].numbers.push_back(
        meresszim::MeasureNonZero(model, [&noise] { return noise.NextUniform(); }));
  }
  // The case count must equal each column's length: 18.
  data.caseCount = static_cast<std::int32_t>(std::size(points));
  data.fileLabel = "Hallgatói kód: " + code;
  for (const auto& [extension, format] :
       {std::pair{".csv", statfile::FileFormat::Csv}, std::pair{".sav", statfile::FileFormat::Sav}}) {
    if (statfile::WriteExchangeFile((folder / (code + extension)).string(), format, data, nullptr) !=
        StaError::kOk)
      return false;
  }
  // The label is copied here because `data` is moved into Create on the next lines.
  const std::string label = data.fileLabel;
  std::unique_ptr<statfile::DataFile> file;
  // The && chain sets the label only after a successful create, and closes the file only after the
  // label is set.
  return statfile::DataFile::Create((folder / (code + ".sta")).string(), std::move(data), file, nullptr) ==
             StaError::kOk &&
         file->SetFileLabel(label) == StaError::kOk && file->Close() == StaError::kOk;
}

void BM_ClassCheckedAndGraded(benchmark::State& state) {
  // Makes QLocale default to the C locale, so any QLocale the tool builds by default formats
  // numbers the same on every machine.
  QLocale::setDefault(QLocale::c());
  const Folder folder;
  const std::vector<std::string> codes =
      meresszim::teacher::MakeCodes(meresszim::ModelConfiguration(), kStudents);
  std::string list;
  for (std::size_t s = 0; s < codes.size(); ++s) {
    list += codes[s] + "\n";
    // Seeds run from 1 to 30, one per student, and are never zero.
    if (!WriteFiles(folder.path / "beadott", codes[s], static_cast<std::uint32_t>(s + 1))) {
      state.SkipWithError("could not write the class's files");
      return;
    }
  }
  std::ofstream((folder.path / "kodok.txt").string()) << list;
  const std::vector<std::string> classRun = {"class",
                                             (folder.path / "kodok.txt").string(),
                                             (folder.path / "beadott").string(),
                                             "-o",
                                             (folder.path / "osztaly.html").string(),
                                             "--csv",
                                             (folder.path / "jegyek.csv").string()};
  // The baseline checks the first student's .sta file against that student's code.
  const std::vector<std::string> oneCheck = {"check", "--code", codes.front(),
                                             (folder.path / "beadott" / (codes.front() + ".sta")).string()};
  PairedTimings timings;
  for (auto _ : state) {
    std::ostringstream out, err;
    Clock::time_point start = Clock::now();
    // Both runs write into this iteration's fresh streams, so `err` holds only this iteration's
    // messages.
    const int classStatus = meresszim::teacher::Run(classRun, meresszim::ModelConfiguration(), out, err);
    const Clock::duration classTook = Clock::now() - start;
    start = Clock::now();
    const int checkStatus = meresszim::teacher::Run(oneCheck, meresszim::ModelConfiguration(), out, err);
    const Clock::duration checkTook = Clock::now() - start;
    // Exit statuses 0 and 1 are accepted; anything higher stops the benchmark with the tool's
    // messages.
    if (checkStatus > 1 || classStatus > 1) {
      state.SkipWithError(("the teacher's tool failed: " + err.str()).c_str());
      break;
    }
    timings.Add(state, classTook, checkTook);
    // Worked example: a 900 ms class run is 900/90 = 10 ms per file; with a 5 ms check, the ratio
    // is 2.
    state.counters["per_file_ratio"] = meresszim::bench::Milliseconds(classTook) / (3 * kStudents) /
                                       meresszim::bench::Milliseconds(checkTook);
  }
  timings.Report(state, "class_ms", "one_check_ms");
}

// Three iterations are run. The manual time recorded is the class run's, which PairedTimings::Add
// sets.
BENCHMARK(BM_ClassCheckedAndGraded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
