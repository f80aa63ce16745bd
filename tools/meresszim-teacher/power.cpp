/*
 * Estimates what a pass on this student's model is worth, and which models of a class a file fits.
 * The other model's files are simulated from one shared pool of error sums, at the student's own
 * factor settings, and are judged by the same SumOfDrawsFor and SumsPass bounds that check a real
 * file. Fixed seeds make every figure repeat exactly from run to run.
 */
#include "power.h"

#include <cmath>
#include <limits>
#include <random>

#include "error_law.h"
#include "model/simulation.h"
#include "model/student_variant.h"
#include "teacher.h"

namespace meresszim::teacher {

namespace {

// Sums of 50 single-precision uniforms, as the program adds them, drawn once.
const std::vector<double>& PoolOfSums() {
  // Built once, on the first call, by a thread-safe static initialiser. Every later call returns
  // the same 32768 (1 << 15) sums.
  static const std::vector<double> pool = [] {
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<double> sums(1 << 15);
    for (double& s : sums) {
      float sum = 0.0f;
      // The sum is kept in float and added one uniform at a time, so rounding builds up as it does
      // in single precision rather than in double.
      for (int k = 0; k < kUniformsPerError; ++k) sum = sum + uniform(random);
      s = sum;
    }
    return sums;
  }();
  return pool;
}

constexpr int kSimulatedFiles = 200;

}  // namespace

// Draws 6-character codes from 36 symbols with a fixed seed. A code equal to `except` is skipped
// and another is drawn. Without variants every code gives the same model, so an empty list is
// returned.
std::vector<ProcessModel> SampleOfOtherModels(const ConfigurationTable& table, const std::string& except,
                                              int count) {
  std::vector<ProcessModel> models;
  if (!VariantsEnabled(table)) return models;
  std::mt19937_64 random(7);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  while (static_cast<int>(models.size()) < count) {
    std::string code;
    for (int c = 0; c < 6; ++c) code += alphabet[random() % alphabet.size()];
    if (code != except) models.push_back(StudentModel(table, code));
  }
  return models;
}

double OtherModelPassChance(const ProcessModel& own, const std::vector<const ProcessModel*>& others,
                            const std::vector<std::vector<double>>& factors) {
  // Zero own noise, no other model or no rows give NaN, which callers test with std::isfinite.
  if (others.empty() || factors.empty() || own.NoiseSigma == 0)
    return std::numeric_limits<double>::quiet_NaN();
  const std::vector<double>& pool = PoolOfSums();
  const std::size_t m = factors.size();
  std::vector<double> ownY0(m), sums(m);
  ProcessModel at = own;
  // Each row's own noiseless response is computed once here and reused for every simulated file.
  for (std::size_t r = 0; r < m; ++r) {
    for (int i = 1; i <= own.FactorCount; ++i)
      at.FactorValue[i] = factors[r][static_cast<std::size_t>(i - 1)];
    ownY0[r] = NoiselessResponse(at);
  }
  std::mt19937_64 random(11);
  int passed = 0, files = 0;
  std::vector<double> otherY0(m);
  for (const ProcessModel* other : others) {
    ProcessModel there = *other;
    for (std::size_t r = 0; r < m; ++r) {
      for (int i = 1; i <= there.FactorCount; ++i)
        there.FactorValue[i] = factors[r][static_cast<std::size_t>(i - 1)];
      otherY0[r] = NoiselessResponse(there);
    }
    // Each model gets kSimulatedFiles files, so the result is passed / (models × 200). For
    // example, 3 models give 600 files, and 150 passes give 0.25.
    for (int file = 0; file < kSimulatedFiles; ++file, ++files) {
      bool possible = true;
      for (std::size_t r = 0; r < m && possible; ++r) {
        // A pooled sum, centred by subtracting half the count of uniforms, then scaled by the
        // other model's noise.
        const double e =
            other->NoiseSigma * (pool[random() % pool.size()] - kUniformsPerError / 2.0) / std::sqrt(5.0);
        try {
          const double y = CombineError(*other, otherY0[r], e);
          // No sum of draws that the own model could give for y means that this row, and so the
          // whole file, cannot pass. The remaining rows are then not drawn.
          const std::optional<double> s = SumOfDrawsFor(own, ownY0[r], y);
          possible = s.has_value();
          sums[r] = s.value_or(0);
        } catch (const std::exception&) {
          possible = false;  // a measurement the program throws away: the file would not have it
        }
      }
      if (possible && SumsPass(sums.data(), static_cast<int>(m))) ++passed;
    }
  }
  return static_cast<double>(passed) / files;
}

// The pass list keeps the order of `models`. Because the comparison is strict, a tie keeps the
// earlier code, and a model whose log-likelihood is not above minus infinity is never chosen as
// best.
ClassFit FitAgainstClass(const std::vector<ProcessModel>& models,
                         const std::vector<std::vector<double>>& factors,
                         const std::vector<double>& results) {
  ClassFit fit;
  double best = -std::numeric_limits<double>::infinity();
  for (const ProcessModel& model : models) {
    const FileCheck check = CheckMeasurements(model, factors, results);
    if (check.consistent) fit.passes.push_back(model.StudentCode);
    if (check.logLikelihood > best) best = check.logLikelihood, fit.best = model.StudentCode;
  }
  return fit;
}

}  // namespace meresszim::teacher
