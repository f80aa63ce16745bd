#include "error_law.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>

namespace meresszim::teacher {

double IrwinHallCdf(int n, double x) {
  if (x <= 0) return 0;
  if (x >= n) return 1;
  // F_j(y) = (y F_{j−1}(y) + (j − y) F_{j−1}(y − 1)) / j, with F_1(y) = y clipped to [0, 1]:
  // F_n(x) needs F_j at x, x − 1, …, x − (n − j), all terms positive, so nothing cancels.
  std::vector<double> f(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = std::clamp(x - i, 0.0, 1.0);  // F_1(x − i)
  for (int j = 2; j <= n; ++j) {
    for (int i = 0; i + j <= n; ++i) {
      const double y = x - i;
      const double here = y <= 0 ? 0 : (y >= j - 1 ? 1 : f[static_cast<std::size_t>(i)]);
      const double below = y - 1 <= 0 ? 0 : (y - 1 >= j - 1 ? 1 : f[static_cast<std::size_t>(i + 1)]);
      f[static_cast<std::size_t>(i)] = y <= 0 ? 0 : (y >= j ? 1 : (y * here + (j - y) * below) / j);
    }
  }
  return f[0];
}

double TwoSidedTail(double s) {
  const double distance = std::abs(s - kUniformsPerError / 2.0);
  return std::min(1.0, 2 * IrwinHallCdf(kUniformsPerError, kUniformsPerError / 2.0 - distance));
}

std::optional<double> SumOfDrawsFor(const ProcessModel& model, double y0, double y) {
  double e = 0;
  switch (model.TransformKind) {
    case 0:
      e = y - y0;
      break;
    case 1:
      if (y == 0) return std::nullopt;
      e = 1 / y - y0;
      break;
    case 2:
      if (!(y > 0) || !(y0 > 0)) return std::nullopt;
      e = std::log(y) - std::log(y0);
      break;
    case 3:
      if (y < 0) return std::nullopt;
      e = y * y - y0;
      break;
    default:  // the error is drawn but not used: y is y0
      return y == y0 ? std::optional<double>(kUniformsPerError / 2.0) : std::nullopt;
  }
  return kUniformsPerError / 2.0 + e * std::sqrt(5.0) / model.NoiseSigma;
}

namespace {

// The largest value of a concave function on [0, hi] (Brent's minimisation of −f, to the
// precision a double allows).
double MaximumOnInterval(const std::function<double(double)>& f, double hi) {
  const auto [at, negated] =
      boost::math::tools::brent_find_minima([&f](double x) { return -f(x); }, 0.0, hi, std::numeric_limits<double>::digits / 2);
  return std::max(f(0), -negated);
}

// The smallest t in [lo, hi] with rate(t) ≥ target, for a rate that grows with t: the bracket's
// upper end once bisection has narrowed it to a few units in the last place.
double Solve(const std::function<double(double)>& rate, double target, double lo, double hi) {
  if (rate(lo) >= target) return lo;
  if (rate(hi) < target) return hi;
  const auto [below, above] = boost::math::tools::bisect([&](double t) { return rate(t) >= target ? 1.0 : -1.0; },
                                                         lo, hi, boost::math::tools::eps_tolerance<double>(46));
  return above;
}

// log E exp(λ (U − ½)) for one uniform U: log(sinh(λ/2) / (λ/2)).
double LogMgfCentredUniform(double lambda) {
  const double x = std::abs(lambda) / 2;
  if (x < 1e-4) return x * x / 6;
  return x + std::log1p(-std::exp(-2 * x)) - std::log(2 * x);
}

// The density of S on a grid of step 1/kSteps over [0, 50], by the recursion
// f_j(y) = (y f_{j−1}(y) + (j − y) f_{j−1}(y − 1)) / (j − 1).
constexpr int kSteps = 200;
std::vector<double> IrwinHallDensity() {
  const int points = kUniformsPerError * kSteps + 1;
  std::vector<double> f(static_cast<std::size_t>(points), 0.0);
  for (int p = 0; p <= kSteps; ++p) f[static_cast<std::size_t>(p)] = 1;
  for (int j = 2; j <= kUniformsPerError; ++j) {
    std::vector<double> next(f.size(), 0.0);
    for (int p = 0; p <= j * kSteps; ++p) {
      const double y = static_cast<double>(p) / kSteps;
      const double here = f[static_cast<std::size_t>(p)];
      const double below = p >= kSteps ? f[static_cast<std::size_t>(p - kSteps)] : 0;
      next[static_cast<std::size_t>(p)] = (y * here + (j - y) * below) / (j - 1);
    }
    f = std::move(next);
  }
  return f;
}

// log E exp(λ (S − 25)²), by Simpson's rule over the density.
// Every fourth point of the density's grid is fine enough for Simpson's rule here (the factor
// exp(λ d²) is no narrower than 0.4 for |λ| ≤ 5) and makes the bounds of a new size quick.
constexpr int kMgfStride = 4;
double LogMgfSquare(const std::vector<double>& density, double lambda) {
  const int last = (static_cast<int>(density.size()) - 1) / kMgfStride;
  const double h = static_cast<double>(kMgfStride) / kSteps;
  double sum = 0;
  for (int p = 0; p <= last; ++p) {
    const double d = static_cast<double>(p) * h - kUniformsPerError / 2.0;
    const double weight = (p == 0 || p == last) ? 1 : (p % 2 == 1 ? 4 : 2);
    sum += weight * std::exp(lambda * d * d) * density[static_cast<std::size_t>(p * kMgfStride)];
  }
  return std::log(sum * h / 3);
}

const std::vector<double>& Density() {
  static const std::vector<double> density = IrwinHallDensity();
  return density;
}

}  // namespace

double LogDensityOfSum(double s) {
  if (!(s >= 0 && s <= kUniformsPerError)) return -std::numeric_limits<double>::infinity();
  const std::vector<double>& density = Density();
  const double at = s * kSteps;
  const auto i = std::min(static_cast<std::size_t>(at), density.size() - 2);
  const double t = at - static_cast<double>(i);
  const double f = density[i] * (1 - t) + density[i + 1] * t;
  return f > 0 ? std::log(f) : -std::numeric_limits<double>::infinity();
}

CheckBounds BoundsFor(int m, double alpha) {
  // A stack of files has few distinct sizes; each size's bounds are worked out once.
  static std::mutex mutex;
  static std::map<std::pair<int, double>, CheckBounds> known;
  const std::lock_guard lock(mutex);
  if (const auto found = known.find({m, alpha}); found != known.end()) return found->second;
  const double target = std::log(4 / alpha) / m;  // each of four tails gets alpha / 4
  CheckBounds bounds;
  // Mean of S − 25, a sum of 50 m centred uniforms divided by m:
  // P(mean ≥ t) ≤ exp(−m sup_λ [λ t − 50 L(λ)]).
  bounds.meanBound = Solve(
      [](double t) {
        return MaximumOnInterval(
            [t](double l) { return l * t - kUniformsPerError * LogMgfCentredUniform(l); }, 50);
      },
      target, 0, kUniformsPerError / 2.0);
  // Mean of (S − 25)²: P(mean ≥ q) ≤ exp(−m sup_{λ>0} [λ q − log M(λ)]), and for the lower tail
  // P(mean ≤ q) ≤ exp(−m sup_{λ>0} [−λ q − log M(−λ)]).
  static const std::vector<double>& density = Density();
  const double meanSquare = kVarianceOfSum;
  bounds.squaresHigh = Solve(
      [](double q) {
        return MaximumOnInterval([q](double l) { return l * q - LogMgfSquare(density, l); }, 0.5);
      },
      target, meanSquare, 625);
  // For small files the bound lies far below the mean, where the best λ is large and the factor
  // exp(−λ (S − 25)²) too narrow for the grid. There E exp(−λ (S − 25)²) ≤ f(25) √(π/λ), since the
  // density is largest at 25, and the bound's rate has the closed form
  // sup_λ [−λ q − log(f(25) √(π/λ))] = −½ − ½ log(2 q) − log(f(25) √π) at λ = 1 / (2 q).
  static const double peak = *std::max_element(density.begin(), density.end()) * (1 + 1e-6);
  bounds.squaresLow = meanSquare - Solve(
                                       [meanSquare](double gap) {
                                         const double q = meanSquare - gap;
                                         const double onGrid = MaximumOnInterval(
                                             [q](double l) { return -l * q - LogMgfSquare(density, -l); }, 5);
                                         if (!(q > 0)) return std::numeric_limits<double>::infinity();
                                         const double narrow = -0.5 - 0.5 * std::log(2 * q) -
                                                               std::log(peak * std::sqrt(std::acos(-1.0)));
                                         return std::max(onGrid, narrow);
                                       },
                                       target, 0, meanSquare);
  known[{m, alpha}] = bounds;
  return bounds;
}

}  // namespace meresszim::teacher
