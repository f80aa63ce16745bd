// The teacher's tool with the documented example table with variants: each code's own model,
// the check of genuine files and of files measured on another student's model, the grade of a
// 3² design with centre points, and the command line on real files.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "app/configuration.h"
#include "check.h"
#include "power.h"
#include "grade.h"
#include "model/simulation.h"
#include "statfile/statfile_internal.h"
#include "support/temp_dir.h"
#include "teacher.h"
#include "result_files.h"

namespace meresszim::teacher {
namespace {

class Teacher : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale::c()); }

  // The table's model without variants: what every student's is centred on.
  static ProcessModel Common() {
    return StudentModel(ModelConfiguration().With(kVariantsKey, "0"), std::string());
  }
  // The table with a fixed secret, so that what depends on which codes lie close together does
  // not change with the secret each build draws.
  static ConfigurationTable FixedSecretConfiguration() {
    return ModelConfiguration().With(kVariantSecretKey, "0123456789abcdeffedcba9876543210");
  }
  static ProcessModel WithFixedSecret(const std::string& code) {
    return StudentModel(FixedSecretConfiguration(), code);
  }

  // m measurements at points drawn uniformly over the factor ranges.
  static void Measure(ProcessModel model, int m, std::mt19937_64& points, NoiseGenerator& noise,
                      std::vector<std::vector<double>>& factors, std::vector<double>& results) {
    factors.clear();
    results.clear();
    for (int r = 0; r < m; ++r) {
      std::vector<double> row;
      for (int i = 1; i <= model.FactorCount; ++i) {
        std::uniform_real_distribution<double> within(model.FactorMin[i], model.FactorMax[i]);
        row.push_back(model.FactorValue[i] = within(points));
      }
      factors.push_back(row);
      results.push_back(MeasureNonZero(model, [&noise] { return noise.NextUniform(); }));
    }
  }
};

TEST_F(Teacher, EachCodeHasItsOwnReproducibleModelWithinTheHalfWidths) {
  const ProcessModel common = Common();
  const StudentVariants variants = LoadStudentVariants(ModelConfiguration(), ".");
  ASSERT_TRUE(variants.enabled);
  const std::vector<std::string> codes = {"ABC123", "ABC124", "XY9Z00", "000000", "ZZZZZZ", "Q1W2E3"};
  std::vector<std::array<double, 12>> seen;
  for (const std::string& code : codes) {
    const ProcessModel model = StudentModel(ModelConfiguration(), code);
    EXPECT_EQ(model.StudentCode, code);
    EXPECT_EQ(model.Coefficients, StudentModel(ModelConfiguration(), code).Coefficients) << code;
    for (std::size_t k = 0; k < 12; ++k) {
      const double offset = model.Coefficients[k] - common.Coefficients[k];
      EXPECT_LE(std::abs(offset), variants.halfWidths[k] * (1 + 1e-12)) << code << " C" << k;
      if (variants.halfWidths[k] == 0) {
        EXPECT_EQ(offset, 0.0) << code << " C" << k;
      }
    }
    for (const auto& other : seen) EXPECT_NE(model.Coefficients, other) << code;
    seen.push_back(model.Coefficients);
  }
}

TEST_F(Teacher, GenuineFilesOfAHundredMeasurementsPassAtLeast9999TimesIn10000) {
  const ProcessModel model = StudentModel(ModelConfiguration(), "ABC123");
  std::mt19937_64 points(20261213);
  NoiseGenerator noise{42};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  int failed = 0;
  for (int file = 0; file < 10000; ++file) {
    Measure(model, 100, points, noise, factors, results);
    if (!CheckMeasurements(model, factors, results).consistent) ++failed;
  }
  EXPECT_LE(failed, 1);
}

// How far apart two models are: the root mean square of the difference of their noiseless
// responses over a grid of the ranges, in units of the error's size.
double Distance(ProcessModel a, ProcessModel b) {
  double sum = 0;
  int n = 0;
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 20; ++j) {
      a.FactorValue[1] = b.FactorValue[1] = a.FactorMin[1] + (a.FactorMax[1] - a.FactorMin[1]) * i / 20;
      a.FactorValue[2] = b.FactorValue[2] = a.FactorMin[2] + (a.FactorMax[2] - a.FactorMin[2]) * j / 20;
      const double d = NoiselessResponse(a) - NoiselessResponse(b);
      sum += d * d;
      ++n;
    }
  return std::sqrt(sum / n) / std::abs(a.NoiseSigma);
}

TEST_F(Teacher, FilesMeasuredOnAnotherStudentsModelFail) {
  // A file of 100 measurements from another student's model fails whenever the two models differ
  // by at least the error's size (root mean square over the ranges); with the example table's
  // spreads that is most pairs of codes.
  const ProcessModel own = WithFixedSecret("ABC123");
  std::mt19937_64 points(7), codes(7);
  NoiseGenerator noise{7};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int far = 0;
  const int pairs = 300;
  for (int pair = 0; pair < pairs; ++pair) {
    std::string code;
    for (int c = 0; c < 6; ++c) code += alphabet[codes() % alphabet.size()];
    const ProcessModel other = WithFixedSecret(code);
    if (Distance(own, other) < 1) continue;
    ++far;
    Measure(other, 100, points, noise, factors, results);
    EXPECT_FALSE(CheckMeasurements(own, factors, results).consistent) << code;
  }
  EXPECT_GE(far, pairs * 9 / 10);
}

TEST_F(Teacher, AnEditedOrInventedMeasurementFails) {
  const ProcessModel model = StudentModel(ModelConfiguration(), "ABC123");
  std::mt19937_64 points(3);
  NoiseGenerator noise{3};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  Measure(model, 30, points, noise, factors, results);
  ASSERT_TRUE(CheckMeasurements(model, factors, results).consistent);
  // One value moved by 15 times the error's size: beyond what 50 uniforms can add up to.
  std::vector<double> edited = results;
  edited[4] += 15 * model.NoiseSigma;
  const FileCheck check = CheckMeasurements(model, factors, edited);
  EXPECT_FALSE(check.consistent);
  EXPECT_EQ(check.measurements[4].likelihood, 0.0);
  // Invented: the noiseless responses themselves, too good to be measurements.
  std::vector<double> invented;
  for (std::size_t r = 0; r < results.size(); ++r) invented.push_back(check.measurements[r].y0);
  EXPECT_FALSE(CheckMeasurements(model, factors, invented).consistent);
}

TEST_F(Teacher, GradeFindsTheOptimumFromAThreeByThreeDesignWithCentrePoints) {
  ProcessModel model = StudentModel(ModelConfiguration(), "ABC123");
  NoiseGenerator noise{11};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  const auto level = [&model](int i, int step) {
    return model.FactorMin[i] + (model.FactorMax[i] - model.FactorMin[i]) * step / 2;
  };
  for (int a = 0; a <= 2; ++a)
    for (int b = 0; b <= 2; ++b)
      for (int repeat = 0; repeat < ((a == 1 && b == 1) ? 5 : 1); ++repeat) {
        model.FactorValue[1] = level(1, a);
        model.FactorValue[2] = level(2, b);
        factors.push_back({model.FactorValue[1], model.FactorValue[2], model.FactorValue[3]});
        results.push_back(MeasureNonZero(model, [&noise] { return noise.NextUniform(); }));
      }
  std::string why;
  const auto grade = GradeMeasurements(model, factors, results, why);
  ASSERT_TRUE(grade) << why;
  EXPECT_TRUE(grade->trueOptimum.maximum);
  // The model is quadratic, so the fit is unbiased. Over 1000 such designs with other draws the
  // fitted optimum missed the true one by 4.4 °C, 2.5 minutes and 0.69 in the response (root
  // mean square; docs/teacher-model.md); the tolerances are four times that.
  EXPECT_NEAR(grade->fittedOptimum.factors[0], grade->trueOptimum.factors[0], 18.0);
  EXPECT_NEAR(grade->fittedOptimum.factors[1], grade->trueOptimum.factors[1], 10.0);
  EXPECT_NEAR(grade->fittedOptimum.y, grade->trueOptimum.y, 2.8);
  for (std::size_t t = 0; t < grade->terms.size(); ++t)
    EXPECT_NEAR(grade->fitted[t], grade->truth[t], 2.0) << grade->terms[t];
  const std::string page = GradePage(model, *grade, "ABC123", "x.sta");
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_EQ(page.find("href"), std::string::npos);  // nothing fetched from outside: readable offline
  EXPECT_EQ(page.find("src="), std::string::npos);
}

TEST_F(Teacher, InventedNoiselessValuesFailAtEverySize) {
  // The noiseless responses themselves have no scatter at all: too little for any size of file.
  const ProcessModel model = StudentModel(ModelConfiguration(), "ABC123");
  std::mt19937_64 points(13);
  NoiseGenerator noise{13};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  for (int m = 1; m <= 12; ++m) {
    Measure(model, m, points, noise, factors, results);
    const FileCheck genuine = CheckMeasurements(model, factors, results);
    std::vector<double> invented;
    for (const CheckedMeasurement& measured : genuine.measurements) invented.push_back(measured.y0);
    EXPECT_FALSE(CheckMeasurements(model, factors, invented).consistent) << m << " measurements";
  }
}

TEST_F(Teacher, GenuineFilesOfThreeMeasurementsPassAtLeast9999TimesIn10000) {
  // The lower bound of small files comes from the density's peak: check it holds what it promises.
  const ProcessModel model = StudentModel(ModelConfiguration(), "ABC123");
  std::mt19937_64 points(3);
  NoiseGenerator noise{99};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  int failed = 0;
  for (int file = 0; file < 20000; ++file) {
    Measure(model, 3, points, noise, factors, results);
    if (!CheckMeasurements(model, factors, results).consistent) ++failed;
  }
  EXPECT_LE(failed, 6);  // 2 expected at the promised rate; 6 or more has a chance below 2 %
}

// The chance that a file measured on another student's model passes, by the file's size: the
// figures docs/teacher-model.md quotes. Run it alone to see them:
//   build/tests/teacher/teacher_test --gtest_filter='*PassChance*'
TEST_F(Teacher, PassChanceOfAnotherStudentsFileFallsWithTheFilesSize) {
  const ConfigurationTable table = FixedSecretConfiguration();
  const ProcessModel own = StudentModel(table, "ABC123");
  const std::vector<ProcessModel> others = SampleOfOtherModels(table, "ABC123", 60);
  std::vector<const ProcessModel*> pointers;
  for (const ProcessModel& other : others) pointers.push_back(&other);
  std::mt19937_64 points(17);
  NoiseGenerator noise{17};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  double previous = 1;
  for (const int m : {3, 6, 10, 18, 30, 100}) {
    double sum = 0;
    const int designs = 5;
    for (int d = 0; d < designs; ++d) {
      Measure(own, m, points, noise, factors, results);
      sum += OtherModelPassChance(own, pointers, factors);
    }
    const double chance = sum / designs;
    std::printf("%3d measurements at random points: another student's file passes with chance %.1f %%\n", m, 100 * chance);
    EXPECT_LE(chance, previous + 0.05) << m;
    previous = chance;
  }
  EXPECT_LT(previous, 0.15);
}

// A label written by another program reaches the terminal escaped: an escape sequence in it
// would clear the teacher's screen or rewrite the verdict above it.
TEST_F(Teacher, CheckShowsTheFileLabelEscaped) {
  const ConfigurationTable table = FixedSecretConfiguration();
  TempDir dir;
  std::mt19937_64 points(7);
  NoiseGenerator noise{7};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  Measure(StudentModel(table, "ABC123"), 10, points, noise, factors, results);
  WriteResultFile(dir.Path("sajat.sta"), factors, results, "Hallgatói kód: ABC123\x1b[2J\x1b[H");
  std::ostringstream out, err;
  teacher::Run({"check", "--code", "ABC123", dir.Path("sajat.sta")}, table, out, err);
  EXPECT_NE(out.str().find("A fájl címkéje: Hallgatói kód: ABC123\\x1b[2J\\x1b[H\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
}

TEST_F(Teacher, CommandLineKeyCheckAndGrade) {
  // Under a fixed secret: whether another student's file is told apart depends on how far apart
  // the two codes' models lie, which the secret each build draws decides.
  const ConfigurationTable table = FixedSecretConfiguration();
  TempDir dir;
  std::mt19937_64 points(5);
  NoiseGenerator noise{5};
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  Measure(StudentModel(table, "ABC123"), 40, points, noise, factors, results);
  WriteResultFile(dir.Path("sajat.csv"), factors, results, "");
  // Another student's model, far enough from this one's to be told apart by 40 measurements.
  ASSERT_GE(Distance(WithFixedSecret("ABC123"), WithFixedSecret("KL7M22")), 2);
  Measure(StudentModel(table, "KL7M22"), 40, points, noise, factors, results);
  WriteResultFile(dir.Path("masik.csv"), factors, results, "");

  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{"check", "--code", "abc123", dir.Path("sajat.csv")}, kConsistent},
      {{"check", "--code", "ABC123", dir.Path("sajat.csv"), dir.Path("masik.csv")}, kInconsistent},
      {{"check", "--code", "ABC123", dir.Path("nincs.csv")}, kBadInput},
      {{"check", dir.Path("sajat.csv")}, kBadInput},  // no code for a model with variants
      {{"check", "--code", "ABC12", dir.Path("sajat.csv")}, kBadInput},
      {{"grade", "--code", "ABC123", dir.Path("sajat.csv"), "-o", dir.Path("ertekeles.html")}, kConsistent},
      {{"frobnicate"}, kBadInput},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(teacher::Run(c.arguments, table, out, err), c.status) << c.arguments[0] << " " << c.arguments.back()
                                                                          << "\n" << err.str();
  }
  std::ifstream page(dir.Path("ertekeles.html"));
  EXPECT_TRUE(page.good());

  std::ofstream(dir.Path("kodok.txt")) << "abc123\n\nXY9Z00\n";
  std::ostringstream out, err;
  ASSERT_EQ(teacher::Run({"key", dir.Path("kodok.txt"), "-o", dir.Path("kulcs.csv")}, table, out, err),
            kConsistent)
      << err.str();
  std::ifstream key(dir.Path("kulcs.csv"));
  std::string header, first;
  std::getline(key, header);
  std::getline(key, first);
  EXPECT_EQ(header, "kod,C0,C1,C2,C3,C4,C5,C6,C7,C8,C9,C10,C11,opt_1,opt_2,opt_3,opt_y");
  const ProcessModel abc = StudentModel(table, "ABC123");
  const Optimum optimum = TrueOptimum(abc);
  EXPECT_EQ(first.substr(0, 7), "ABC123,");
  // The optimum's response is the largest noiseless response on a fine grid of the ranges.
  ProcessModel at = abc;
  double largest = -1e300;
  for (int i = 0; i <= 200; ++i)
    for (int j = 0; j <= 200; ++j) {
      at.FactorValue[1] = abc.FactorMin[1] + (abc.FactorMax[1] - abc.FactorMin[1]) * i / 200;
      at.FactorValue[2] = abc.FactorMin[2] + (abc.FactorMax[2] - abc.FactorMin[2]) * j / 200;
      largest = std::max(largest, NoiselessResponse(at));
    }
  EXPECT_GE(optimum.y, largest - 1e-9);
  EXPECT_LE(optimum.y, largest + 0.01);
}

}  // namespace
}  // namespace meresszim::teacher
