// The teacher's tool for a whole class, and its care with what it is given: class lists as
// spreadsheets and editors save them, codes, the class command on a folder of honest and
// dishonest files, and hostile input to check and grade, each refused with its cause.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "app/configuration.h"
#include "check.h"
#include "class_list.h"
#include "model/simulation.h"
#include "result_files.h"
#include "support/peer_programs.h"
#include "support/temp_dir.h"
#include "teacher.h"

namespace meresszim::teacher {
namespace {

// A fixed variant secret key, so the codes, models and fingerprints these tests derive are the
// same on every run.
ConfigurationTable Table() {
  return ModelConfiguration().With(kVariantSecretKey, "0123456789abcdeffedcba9876543210");
}

// A central composite design of the two active factors (third factor at its default), measured
// on `code`'s model.
void MeasureDesign(const std::string& code, std::uint32_t seed, std::vector<std::vector<double>>& factors,
                   std::vector<double>& results) {
  ProcessModel model = StudentModel(Table(), code);
  NoiseGenerator noise{seed};
  factors.clear();
  results.clear();
  // 18 points in coded units: 4 corners, 4 axis points at ±1, 4 points at ±0.5 and 6 centre
  // points. The count is why a good file reports "18 mérés".
  const double points[][2] = {{-1, -1},     {1, -1},    {-1, 1},     {1, 1},      {-1, 0}, {1, 0},
                              {0, -1},      {0, 1},     {0, 0},      {0, 0},      {0, 0},  {0, 0},
                              {-0.5, -0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0, 0},  {0, 0}};
  for (const auto& p : points) {
    // Maps coded to natural units for factors 1 and 2 only: with a range of 40 to 200, p = -0.5
    // gives 120 - 0.5·80 = 80. Factor 3 keeps whatever value StudentModel gave it.
    for (int i = 1; i <= 2; ++i)
      model.FactorValue[i] = (model.FactorMin[i] + model.FactorMax[i]) / 2 +
                             p[i - 1] * (model.FactorMax[i] - model.FactorMin[i]) / 2;
    factors.push_back({model.FactorValue[1], model.FactorValue[2], model.FactorValue[3]});
    // The seeded generator makes the same code and seed give the same results on every run.
    results.push_back(MeasureNonZero(model, [&noise] { return noise.NextUniform(); }));
  }
}

// Runs the tool in-process with its output and error streams captured in strings; a null pointer
// leaves that stream unread.
int RunTool(const std::vector<std::string>& arguments, std::string* output = nullptr,
            std::string* errors = nullptr) {
  std::ostringstream out, err;
  const int status = Run(arguments, Table(), out, err);
  if (output) *output = out.str();
  if (errors) *errors = err.str();
  return status;
}

std::string Label(const std::string& code) { return "Hallgatói kód: " + code; }

class Class : public ::testing::Test {
 protected:
  // Each test starts from the C locale, whatever an earlier test left set.
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
  TempDir dir;
};

TEST_F(Class, ListsAreReadAsEditorsAndSpreadsheetsSaveThem) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> codes;  // empty: refused
    std::string why;                 // part of the refusal
    std::string firstName;
  };
  const Case cases[] = {
      {"plain", "ABC123\nxy9z00\n\n", {"ABC123", "XY9Z00"}, "", ""},
      {"bom_crlf",
       "\xEF\xBB\xBF"
       "ABC123\r\nXY9Z00\r\n",
       {"ABC123", "XY9Z00"},
       "",
       ""},
      {"names_semicolon",
       "Név;Kód\r\nKiss Anna;abc123\r\nNagy Béla;XY9Z00\r\n",
       {"ABC123", "XY9Z00"},
       "",
       "Kiss Anna"},
      {"names_comma_no_header",
       "Kiss Anna,ABC123\nNagy Béla,XY9Z00\n",
       {"ABC123", "XY9Z00"},
       "",
       "Kiss Anna"},
      {"duplicate", "ABC123\nXY9Z00\nabc123\n", {}, "3: a(z) ABC123 kód már szerepelt a(z) 1. sorban", ""},
      {"bad_code", "ABC123\nABC12\n", {}, ":2: nem hallgatói kód: ABC12", ""},
      {"empty", "\r\n\r\n", {}, "üres", ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".txt");
    std::ofstream(path, std::ios::binary) << c.text;
    std::vector<Student> students;
    const std::string error = ReadClassList(path, students);
    // An empty expected code list means a refusal, and only that refusal's text is checked.
    if (c.codes.empty()) {
      EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
      continue;
    }
    ASSERT_EQ(error, "") << c.name;
    std::vector<std::string> codes;
    for (const Student& s : students) codes.push_back(s.code);
    EXPECT_EQ(codes, c.codes) << c.name;
    // A list of bare codes leaves each name empty.
    EXPECT_EQ(students.front().name, c.firstName) << c.name;
  }
}

// A FIFO, a device that never ends and a folder must each be refused before any read, both by
// ReadClassList and by the check command; a read from the FIFO, which has no writer, would block.
TEST_F(Class, WhatIsNotAFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(dir.Path("cso").c_str(), 0600), 0);
  for (const std::string& path : {dir.Path("cso"), std::string("/dev/zero"), dir.Path("Adatok")}) {
    std::vector<Student> students;
    EXPECT_NE(ReadClassList(path, students).find("nem közönséges fájl"), std::string::npos) << path;
    std::string errors;
    EXPECT_EQ(RunTool({"check", "--code", "ABC123", path}, nullptr, &errors), kBadInput) << path;
    EXPECT_NE(errors.find("nem közönséges fájl"), std::string::npos) << errors;
  }
}

TEST_F(Class, CodesAreDistinctReadableAndTheirModelsLieApart) {
  // The set of 30 codes must have 30 members, so no code repeats. Every one of the 435 pairs of
  // their models must lie at a distance of at least 1.0.
  const std::vector<std::string> codes = MakeCodes(Table(), 30);
  ASSERT_EQ(codes.size(), 30u);
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 30u);
  const std::string readable = kReadableCodeLetters;
  for (const std::string& code : codes) {
    EXPECT_TRUE(NormalisedStudentCode(code).has_value()) << code;
    EXPECT_EQ(code.find_first_not_of(readable), std::string::npos) << code;
  }
  std::vector<ProcessModel> models;
  for (const std::string& code : codes) models.push_back(StudentModel(Table(), code));
  for (std::size_t i = 0; i < models.size(); ++i)
    for (std::size_t j = i + 1; j < models.size(); ++j) EXPECT_GE(ModelDistance(models[i], models[j]), 1.0);

  // A list of names gets a code each; an existing file is never overwritten.
  std::ofstream(dir.Path("nevek.txt")) << "Kiss Anna\nNagy Béla\n";
  // The written class list is read back with ReadClassList, so the codes command and the list
  // reader agree on its format.
  EXPECT_EQ(RunTool({"codes", dir.Path("nevek.txt"), "-o", dir.Path("osztaly.csv")}), kConsistent);
  std::vector<Student> students;
  EXPECT_EQ(ReadClassList(dir.Path("osztaly.csv"), students), "");
  ASSERT_EQ(students.size(), 2u);
  EXPECT_EQ(students[1].name, "Nagy Béla");
  // osztaly.csv now exists, so this second run must be refused.
  EXPECT_EQ(RunTool({"codes", "5", "-o", dir.Path("osztaly.csv")}), kBadInput);
}

TEST_F(Class, HostileInputIsRefusedWithItsCauseFilePerFile) {
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  MeasureDesign("ABC123", 1, factors, results);
  WriteResultFile(dir.Path("jo.sta"), factors, results, Label("ABC123"));
  std::vector<double> infinite = results;
  // Index 2 is the third case, which the error names "3. eset"; likewise badFactor[5][0] below is
  // case 6's first factor, X1.
  infinite[2] = INFINITY;
  WriteResultFile(dir.Path("vegtelen.sta"), factors, infinite, Label("ABC123"));
  std::vector<std::vector<double>> badFactor = factors;
  badFactor[5][0] = INFINITY;
  WriteResultFile(dir.Path("faktor.sta"), badFactor, results, Label("ABC123"));
  // Kept so that the refused grade run below can be shown to have left the input byte for byte.
  const auto before = FileBytes(dir.Path("jo.sta"));

  std::string output, errors;
  // The two bad files come before the good one: the status is kBadInput, yet jo.sta is still
  // checked and reported.
  EXPECT_EQ(RunTool({"check", "--code", "ABC123", dir.Path("vegtelen.sta"), dir.Path("faktor.sta"),
                     dir.Path("jo.sta")},
                    &output, &errors),
            kBadInput);
  EXPECT_NE(errors.find("vegtelen.sta: hiba: a(z) 3. eset EREDMENY értéke nem véges szám"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("faktor.sta: hiba: a(z) 6. eset X1 értéke nem véges szám"), std::string::npos)
      << errors;
  EXPECT_NE(output.find("jo.sta: 18 mérés"), std::string::npos);  // the bad files did not stop it
  // Non-finite values are never printed.
  EXPECT_EQ(output.find("inf"), std::string::npos);

  // An output that names an input is refused, and the input stays as it was.
  EXPECT_EQ(
      RunTool({"grade", "--code", "ABC123", dir.Path("jo.sta"), "-o", dir.Path("jo.sta")}, nullptr, &errors),
      kBadInput);
  EXPECT_NE(errors.find("a bemenet egyik fájlja"), std::string::npos);
  std::ofstream(dir.Path("lista.txt")) << "ABC123\n";
  // The same rule holds for the key command: its list must survive as it was.
  EXPECT_EQ(RunTool({"key", dir.Path("lista.txt"), "-o", dir.Path("lista.txt")}), kBadInput);
  EXPECT_EQ(FileBytes(dir.Path("jo.sta")), before);
  std::ifstream list(dir.Path("lista.txt"));
  std::string first;
  std::getline(list, first);
  EXPECT_EQ(first, "ABC123");
}

TEST_F(Class, TheLabelIsComparedAsAWholeCodeAndAnotherBuildIsToldApart) {
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  MeasureDesign("XYZ789", 2, factors, results);
  const std::string fingerprint = TableFingerprint(Table());
  // The fingerprint is 8 characters long, the length the label's "(program: …)" part carries.
  ASSERT_EQ(fingerprint.size(), 8u);
  struct Case {
    const char* label;
    Verdict verdict;
  };
  const Case cases[] = {
      {"Hallgatói kód: XYZ789", Verdict::Consistent},
      {"Hallgatói kód: ABC123, XYZ789", Verdict::OtherCode},  // not a substring match
      {"Hallgatói kód: XYZ7890", Verdict::OtherCode},
      {"Hallgatói kód: XYZ789 (program: 00000000)", Verdict::OtherBuild},
  };
  const ProcessModel model = StudentModel(Table(), "XYZ789");
  for (const Case& c : cases) {
    // The index of the case in the array, `&c - cases`, gives each file its own name.
    const std::string path = dir.Path("f" + std::to_string(&c - cases) + ".sta");
    WriteResultFile(path, factors, results, c.label);
    // An empty result column name leaves the choice of column to CheckFile; the build's
    // fingerprint is what the label's program part is compared with.
    const FileCheck check = CheckFile(model, path, "", fingerprint);
    EXPECT_EQ(check.verdict, c.verdict) << c.label << " / " << check.label << " / " << check.error;
  }
  WriteResultFile(dir.Path("f.sta"), factors, results,
                  "Hallgatói kód: XYZ789 (program: " + fingerprint + ")");
  EXPECT_TRUE(CheckFile(model, dir.Path("f.sta"), "", fingerprint).consistent);
}

TEST_F(Class, TheLastResultColumnIsCheckedUnlessAnotherIsNamed) {
  std::vector<std::vector<double>> factors;
  std::vector<double> own, other;
  MeasureDesign("ABC123", 3, factors, own);
  MeasureDesign("KL7M22", 4, factors, other);
  // A design run twice: factors, EREDMENY (another code's model), EREDMENY2 (this one's).
  statfile::Dataset data;
  for (const char* name : {"Hom", "Ido", "Kev", "EREDMENY", "EREDMENY2"}) {
    statfile::Column column;
    column.name = name;
    for (std::size_t r = 0; r < own.size(); ++r) {
      // c is the number of columns already built: 0 to 2 take the factors, 3 (EREDMENY) takes the
      // other code's results and 4 (EREDMENY2) takes this code's own.
      const int c = static_cast<int>(data.columns.size());
      column.numbers.push_back(c < 3 ? factors[r][static_cast<std::size_t>(c)]
                                     : (c == 3 ? other[r] : own[r]));
    }
    data.columns.push_back(std::move(column));
  }
  data.caseCount = static_cast<std::int32_t>(own.size());
  std::unique_ptr<statfile::DataFile> file;
  ASSERT_EQ(statfile::DataFile::Create(dir.Path("terv.sta"), std::move(data), file, nullptr), StaError::kOk);
  ASSERT_EQ(file->Close(), StaError::kOk);
  const ProcessModel model = StudentModel(Table(), "ABC123");
  const FileCheck last = CheckFile(model, dir.Path("terv.sta"));
  // With no column named, the last one, EREDMENY2, is checked, and it holds this model's
  // measurements.
  EXPECT_TRUE(last.consistent) << (last.reasons.empty() ? last.error : last.reasons.front());
  EXPECT_EQ(last.resultColumn, "EREDMENY2");
  // Naming "eredmeny" must not give a consistent result: the file's EREDMENY column holds another
  // code's measurements.
  EXPECT_FALSE(CheckFile(model, dir.Path("terv.sta"), "eredmeny").consistent);
}

TEST_F(Class, GradeShowsTheVerdictFirstAndRefusesAFailingFileWithoutForce) {
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  MeasureDesign("KL7M22", 5, factors, results);  // another student's model
  // These files have an empty label, so the verdict must rest on the measurements alone.
  WriteResultFile(dir.Path("masik.csv"), factors, results, "");
  MeasureDesign("ABC123", 6, factors, results);
  WriteResultFile(dir.Path("sajat.csv"), factors, results, "");
  std::string output;
  EXPECT_EQ(RunTool({"grade", "--code", "ABC123", dir.Path("sajat.csv")}, &output), kConsistent);
  // The verdict must come before the page's first <h2>.
  EXPECT_LT(output.find("Ellenőrzés: megfelel"), output.find("<h2>"));
  // A failing file without --force gives kInconsistent and writes no page; with --force the page
  // is written, but the status stays kInconsistent.
  EXPECT_EQ(RunTool({"grade", "--code", "ABC123", dir.Path("masik.csv"), "-o", dir.Path("m.html")}),
            kInconsistent);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("m.html")));
  EXPECT_EQ(
      RunTool({"grade", "--code", "ABC123", "--force", dir.Path("masik.csv"), "-o", dir.Path("m.html")}),
      kInconsistent);
  const std::string page = FileBytes(dir.Path("m.html"));
  EXPECT_LT(page.find("Ellenőrzés: NEM felel meg"), page.find("<h2>"));
}

TEST_F(Class, AFolderOfHonestAndDishonestFilesIsToldApartOnOnePage) {
  const std::filesystem::path folder = dir.Path("beadott");
  std::filesystem::create_directory(folder);
  // A class list with a byte-order mark and a header row, four students; the grade book below
  // keeps this order.
  std::ofstream(dir.Path("osztaly.csv")) << "\xEF\xBB\xBFnév;kód\r\nKiss Anna;ABC123\r\nNagy Béla;KL7M22\r\n"
                                            "Szabó Csilla;XYZ789\r\nTóth Dénes;Q1W2E3\r\n";
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  MeasureDesign("ABC123", 7, factors, results);
  WriteResultFile((folder / "ABC123.csv").string(), factors, results, "");
  WriteResultFile((folder / "ABC123.sta").string(), factors, results, Label("ABC123"));
  // Béla hands in Anna's file under his own name.
  WriteResultFile((folder / "KL7M22.csv").string(), factors, results, "");
  // Csilla's file is invented from her model's noiseless response.
  MeasureDesign("XYZ789", 8, factors, results);
  // y0 is each measurement's noiseless response; a file made of it exactly must fail, as row 3 of
  // the grade book shows.
  const FileCheck measured = CheckMeasurements(StudentModel(Table(), "XYZ789"), factors, results);
  std::vector<double> invented;
  for (const CheckedMeasurement& m : measured.measurements) invented.push_back(m.y0);
  WriteResultFile((folder / "XYZ789_meres.sta").string(), factors, invented, Label("XYZ789"));
  // A file nobody's code names; Dénes hands in nothing.
  WriteResultFile((folder / "nevtelen.csv").string(), factors, results, "");

  std::string output;
  // The status is kInconsistent because some files fail; -o writes the page and --csv writes the
  // grade book.
  EXPECT_EQ(RunTool({"class", dir.Path("osztaly.csv"), folder.string(), "-o", dir.Path("osztaly.html"),
                     "--csv", dir.Path("jegyek.csv")},
                    &output),
            kInconsistent);
  const std::string page = FileBytes(dir.Path("osztaly.html"));
  EXPECT_NE(page.find("Kiss Anna"), std::string::npos);
  EXPECT_NE(page.find("nevtelen.csv"), std::string::npos);
  EXPECT_NE(page.find("Fájl nélküli kódok:</b> Q1W2E3"), std::string::npos);
  EXPECT_NE(page.find("KL7M22.csv (KL7M22) – legjobban a(z) ABC123 modelljéhez illik"), std::string::npos)
      << page;
  // A copy is told as one, whatever the models say; one student's file in two formats is not.
  EXPECT_NE(
      page.find("KL7M22.csv (KL7M22) – méréseinek többsége ugyanaz, mint ezekben: ABC123.csv, ABC123.sta"),
      std::string::npos)
      << page;
  EXPECT_NE(page.find("ABC123.sta (ABC123) – méréseinek többsége ugyanaz, mint ezekben: KL7M22.csv<"),
            std::string::npos);
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  // Each checked file also gets a page of its own, in osztaly_fajlok, named from the code and the
  // file's name.
  EXPECT_TRUE(std::filesystem::exists(dir.Path("osztaly_fajlok/ABC123_ABC123_sta.html")));

  // The grade book: a row per student, in a Hungarian spreadsheet's dialect.
  std::ifstream book(dir.Path("jegyek.csv"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(book, line);) rows.push_back(line);
  // One header row plus one row for each of the four listed students, including the one with no
  // file.
  ASSERT_EQ(rows.size(), 5u);
  // rfind(prefix, 0) == 0 holds only when the row starts with the prefix.
  EXPECT_EQ(rows[0].rfind("\xEF\xBB\xBFkod;nev;itelet", 0), 0u);
  EXPECT_EQ(rows[1].rfind("ABC123;Kiss Anna;megfelel;", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("KL7M22;Nagy Béla;nem felel meg;", 0), 0u) << rows[2];
  EXPECT_EQ(rows[3].rfind("XYZ789;Szabó Csilla;nem felel meg;", 0), 0u) << rows[3];
  EXPECT_EQ(rows[4].rfind("Q1W2E3;Tóth Dénes;nincs fájl;", 0), 0u) << rows[4];

  // pandas reads it as a Hungarian spreadsheet writes it: the names whole, the figures numbers.
  if (HasPandas()) {
    // Row 2 is Csilla. float64 for both figures shows that the decimal commas were read as
    // numbers, and 4 is the number of students.
    const CommandOutput read =
        RunLogged(Python() +
                      " -c \"import pandas as pd, sys; d = pd.read_csv(sys.argv[1], sep=';', decimal=',', "
                      "encoding='utf-8-sig'); print(d['nev'][2], d['itelet'][2], d['y_elteres'].dtype, "
                      "d['masik_modell_atmenne_szazalek'].dtype, len(d))\" " +
                      dir.Path("jegyek.csv"),
                  dir.Path("pandas.log"));
    EXPECT_EQ(read.status, 0) << read.text;
    EXPECT_EQ(read.text, "Szabó Csilla nem felel meg float64 float64 4\n");
  }

  // Run again: its own outputs are not taken for handed-in files, and the page is replaced.
  EXPECT_EQ(RunTool({"class", dir.Path("osztaly.csv"), folder.string(), "-o", dir.Path("osztaly.html")}),
            kInconsistent);
  // A --csv output that names a handed-in file in the folder is refused.
  EXPECT_EQ(
      RunTool({"class", dir.Path("osztaly.csv"), folder.string(), "--csv", (folder / "ABC123.csv").string()}),
      kBadInput);
}

}  // namespace
}  // namespace meresszim::teacher
