/*
 * Computes one simulated measurement. Each factor value is scaled to its coded value, a quadratic
 * polynomial in the two chosen coded factors gives y0, and an error built from 50 uniform draws is
 * combined with it by TransformKind. A non-finite value at any step of the polynomial, a bad index
 * or a result outside the transformation's domain reaches the caller as a RunTimeError.
 */
#include "model/simulation.h"

#include <cmath>
#include <string>

namespace meresszim {

namespace {

// Overflow, division by zero and an invalid operation each leave a non-finite value behind
// (in the default rounding mode), so testing the step's value is testing the floating-point
// status of that step; it also stops a NaN read from a file from passing as a number.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseFloatingPointError(const char* step) {
  RaiseRunTimeError(std::string("Lebegőpontos hiba a válaszfüggvényben (") + step + ")");
}

void CheckStep(double value, const char* step) {
  if (!std::isfinite(value)) [[unlikely]] RaiseFloatingPointError(step);
}

double Square(double x) { return std::pow(x, 2.0); }

}  // namespace

// Example: x = 15 in [10, 20], coded to [−1, 1]: d = 2, p = 10, range = 10, q = 1, result 0. Equal
// bounds throw before the division instead of giving a non-finite value.
double ScaleToCoded(double x, double lo, double hi, double codedLow, double codedHigh) {
  const double d = codedHigh - codedLow;
  const double p = d * (x - lo);
  const double range = hi - lo;
  if (range == 0.0) [[unlikely]] RaiseRunTimeError("Osztás nullával: a faktor alsó és felső határa egyenlő");
  const double q = p / range;
  return codedLow + q;
}

double StandardisedError(float sum, double mean, double sigma) {
  // The sum is centred on 25, the mean of 50 draws in [0, 1), in single precision, then divided by
  // √5 in double. A sum of 27.236 gives z ≈ 1, so the result is mean + sigma.
  const float centred = sum - 25.0f;
  const double z = centred / std::sqrt(5.0);
  return mean + sigma * z;
}

double DrawNoise(ProcessModel& model, double mean, double sigma) {
  // The temporary draw source lives to the end of the full expression, so its destructor writes
  // the advanced state back into model.Noise after all 50 draws.
  return DrawNoise(ClockSeededDraws(model.Noise), mean, sigma);
}

double NoiselessResponse(ProcessModel& model) {
  for (int i = 1; i <= model.FactorCount; ++i) {
    model.CodedValue[i] = ScaleToCoded(model.FactorValue[i], model.FactorMin[i], model.FactorMax[i],
                                       model.CodedLow[i], model.CodedHigh[i]);
  }
  // Only TermFactorA and TermFactorB enter the polynomial. An index outside 1 … FactorCount throws
  // through FactorArray.
  return ResponseAtCoded(model, model.CodedValue[model.TermFactorA], model.CodedValue[model.TermFactorB]);
}

double ResponseAtCoded(const ProcessModel& model, double xA, double xB) {
  // The sign applies only to the polynomial part, so a ResponseSign of 0 makes y0 equal to C[11].
  const double s = model.ResponseSign > 0 ? 1.0 : (model.ResponseSign < 0 ? -1.0 : 0.0);
  const auto& C = model.Coefficients;

  const double t = C[2] * Square(xB - C[3]);
  CheckStep(t, "1");
  double P = C[0] * Square(xA - C[1]) + t;
  CheckStep(P, "2");
  P = P + (C[4] * (xA - C[5])) * (xB - C[6]);
  CheckStep(P, "3");
  P = P + C[7] * (xA - C[8]);
  CheckStep(P, "4");
  P = P + C[9] * (xB - C[10]);
  CheckStep(P, "5");
  const double y0 = P * s + C[11];
  CheckStep(y0, "6");
  return y0;
}

double CombineError(const ProcessModel& model, double y0, double e) {
  switch (model.TransformKind) {
    case kAddedError: {
      const double y = y0 + e;
      if (!std::isfinite(y)) throw RunTimeError("Túlcsordulás a válasz és a hiba összegében");
      return y;
    }
    case kReciprocal: {
      const double sum = y0 + e;
      // A zero denominator takes no error: the noiseless y0 is returned instead of dividing by
      // zero.
      if (sum == 0.0) return y0;
      const double y = 1.0 / sum;
      if (!std::isfinite(y)) throw RunTimeError("Túlcsordulás a válasz reciprokában");
      return y;
    }
    case kLogarithmic: {
      if (!(y0 > 0.0))
        throw RunTimeError("Érvénytelen argumentum: a logaritmus csak pozitív válaszra értelmezett");
      const double y = std::exp(std::log(y0) + e);
      if (!std::isfinite(y)) throw RunTimeError("Túlcsordulás az exponenciális függvényben");
      return y;
    }
    case kSquareRoot: {
      const double sum = y0 + e;
      if (sum < 0.0) throw RunTimeError("Érvénytelen argumentum: negatív szám négyzetgyöke");
      const double y = std::sqrt(sum);
      if (!std::isfinite(y)) throw RunTimeError("Túlcsordulás a válasz négyzetgyökében");
      return y;
    }
    default:
      return y0;
  }
}

double SimulateResponse(ProcessModel& model) {
  return SimulateResponse(model, ClockSeededDraws(model.Noise));
}

// One draw source serves every attempt. The generator's state carries from each attempt to the
// next and goes back to model.Noise once, at the end.
double MeasureNonZero(ProcessModel& model) { return MeasureNonZero(model, ClockSeededDraws(model.Noise)); }

UserMessage ZeroResultsMessage() {
  return {
      "Mérések szimulációja",
      "A modell " + std::to_string(kMaxSuccessiveZeroResults) +
          " egymást követő szimulációban pontosan 0 eredményt adott, ezért a mérés nem rögzíthető.\r\n\r\n"
          "Ellenőrizze a faktorok értékeit.",
      MessageIcon::Exclamation};
}

}  // namespace meresszim
