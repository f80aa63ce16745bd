// The program-wide state: the loaded model, the user's decimal separator, the one data-file
// slot and the last result. One instance is owned by the program and handed by reference to
// the windows and the core; tests build their own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/noise_generator.h"
#include "openfile/open_file.h"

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

inline constexpr std::int16_t kColumnDialogCancelled = -9999;

struct ProgramState {
  // The model, loaded once from the configuration table.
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
  std::int16_t TransformKind = 0;
  bool SeriesModeEnabled = false;
  // The student whose own model Coefficients hold; empty when the table has no variants.
  std::string StudentCode;
  // The build's fingerprint (model/student_variant.h), recorded beside the code; empty then too.
  std::string ProgramFingerprint;

  std::string DecimalSeparator;  // one character, empty until the main window has loaded

  OpenFileSlot Slot;  // the one open data file (openfile/open_file.h)

  std::int16_t FirstFactorColumn = 0;
  double LastResult = 0.0;

  NoiseGenerator Noise;
};

}  // namespace meresszim
