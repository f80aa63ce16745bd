// The hidden process model as loaded from the configuration table: the factors' ranges and
// coded scales, the polynomial's coefficients, the error and its transformation, and the
// generator the error is drawn from. It knows no files and no windows; the program's session
// (openfile/session.h) holds it together with the open data file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/noise_generator.h"

namespace meresszim {

// A per-factor array indexed 1 … n, as the factors are numbered everywhere in the program.
class FactorArray final {
 public:
  void Create(int n) { values_.assign(static_cast<std::size_t>(n), 0.0); }
  int Count() const { return static_cast<int>(values_.size()); }
  // Factor 1 first.
  std::span<const double> Values() const { return values_; }

  double& operator[](int i) { return values_[Checked(i)]; }
  double operator[](int i) const { return values_[Checked(i)]; }

 private:
  std::size_t Checked(int i) const {
    if (i < 1 || i > Count()) [[unlikely]] RaiseIndexError(i);
    return static_cast<std::size_t>(i - 1);
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void RaiseIndexError(int i) {
    RaiseRunTimeError("Index a tartományon kívül (" + std::to_string(i) + ")");
  }
  std::vector<double> values_;
};

// How the error joins the noiseless response y0 (TransformKind): y0 + e, 1 / (y0 + e),
// exp(ln y0 + e), √(y0 + e). Another value in the table leaves y0 without error.
enum TransformKindValue : std::int16_t {
  kAddedError = 0,
  kReciprocal = 1,
  kLogarithmic = 2,
  kSquareRoot = 3,
};

struct ProcessModel {
  std::int16_t FactorCount = 0;
  FactorArray FactorMin;
  FactorArray FactorMax;
  FactorArray CodedLow;
  FactorArray CodedHigh;
  FactorArray FactorValue;
  FactorArray CodedValue;
  std::array<double, 12> Coefficients{};
  double NoiseSigma = 0.0;
  std::int16_t TermFactorA = 0;
  std::int16_t TermFactorB = 0;
  std::int16_t ResponseSign = 0;
  std::int16_t TransformKind = kAddedError;  // a TransformKindValue, as the table gives it
  bool SeriesModeEnabled = false;
  // The student whose own model Coefficients hold; empty when the table has no variants.
  std::string StudentCode;
  // The build's fingerprint (model/student_variant.h), recorded beside the code; empty then too.
  std::string ProgramFingerprint;

  NoiseGenerator Noise;
};

// Whether `value` lies in the factor's range, bounds included; a missing value (NaN) never
// does. The one rule for a typed value and for a design's value alike.
inline bool InFactorRange(const ProcessModel& model, int factor, double value) {
  return model.FactorMin[factor] <= value && value <= model.FactorMax[factor];
}

}  // namespace meresszim
