/*
 * Fits a full second-order polynomial in coded factor values by least squares, and searches a box
 * for a function's extreme. FitQuadratic keeps the factors that vary, codes them, builds
 * Regressors rows and solves them with LeastSquares, then reports the residual standard deviation.
 * QuadraticFit::At rebuilds rows in the same order, so it takes coded values of fit.factors in
 * that order. SearchBox stands apart: a grid pass, then a shrinking coordinate search.
 */
#include "fit.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "model/simulation.h"

namespace meresszim::teacher {

namespace {

// The regressors of the full second-order model at the coded values x.
std::vector<double> Regressors(const std::vector<double>& x) {
  // The order is 1, each x, each x², then x_i·x_j for i < j; two factors give 1, x1, x2, x1², x2²,
  // x1·x2, six terms.
  std::vector<double> row{1.0};
  for (const double v : x) row.push_back(v);
  for (const double v : x) row.push_back(v * v);
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = i + 1; j < x.size(); ++j) row.push_back(x[i] * x[j]);
  return row;
}

}  // namespace

std::optional<std::vector<double>> LeastSquares(const std::vector<std::vector<double>>& a, const std::vector<double>& y) {
  const Eigen::Index m = Eigen::Index(a.size());
  const Eigen::Index p = m == 0 ? 0 : Eigen::Index(a.front().size());
  if (m < p || p == 0) return std::nullopt;
  Eigen::MatrixXd matrix(m, p);
  for (Eigen::Index i = 0; i < m; ++i)
    for (Eigen::Index j = 0; j < p; ++j) matrix(i, j) = a[std::size_t(i)][std::size_t(j)];
  // Each column scaled to length 1, so that "nearly dependent" means the same whatever the units
  // of the factors: a column whose part outside the others' span is below 1e-10 of its length
  // makes the solution undetermined.
  const Eigen::VectorXd lengths = matrix.colwise().norm().transpose();
  if ((lengths.array() == 0).any()) return std::nullopt;
  matrix = matrix * lengths.cwiseInverse().asDiagonal();
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(matrix);
  // Pivots below 1e-10 of the largest count as zero, which lowers the rank.
  qr.setThreshold(1e-10);
  if (qr.rank() < p) return std::nullopt;
  const Eigen::VectorXd solution =
      qr.solve(Eigen::Map<const Eigen::VectorXd>(y.data(), m)).cwiseQuotient(lengths);
  return std::vector<double>(solution.data(), solution.data() + p);
}

std::vector<double> SearchBox(const std::function<double(const std::vector<double>&)>& f,
                              const std::vector<double>& lo, const std::vector<double>& hi, bool maximum) {
  const std::size_t d = lo.size();
  // The grid has (steps + 1)^d points: 101² = 10201 for two factors, 41³ = 68921 for three, 11^d
  // beyond.
  const int steps = d <= 2 ? 100 : (d == 3 ? 40 : 10);
  const auto better = [maximum](double a, double b) { return maximum ? a > b : a < b; };
  std::vector<double> best(d), x(d);
  double bestValue = 0;
  bool found = false;
  std::vector<int> index(d, 0);
  while (true) {
    for (std::size_t i = 0; i < d; ++i) x[i] = lo[i] + (hi[i] - lo[i]) * index[i] / steps;
    const double value = f(x);
    if (!found || better(value, bestValue)) found = true, bestValue = value, best = x;
    std::size_t i = 0;
    while (i < d && ++index[i] > steps) index[i++] = 0;
    if (i == d) break;
  }
  // Halves the step, a fraction of each side, until it is below 1e-9; at each size,
  // single-coordinate moves repeat while any strictly improves.
  for (double step = 1.0 / steps; step > 1e-9; step /= 2) {
    for (bool moved = true; moved;) {
      moved = false;
      for (std::size_t i = 0; i < d; ++i) {
        for (const double sign : {-1.0, 1.0}) {
          x = best;
          x[i] = std::clamp(x[i] + sign * step * (hi[i] - lo[i]), lo[i], hi[i]);
          const double value = f(x);
          if (better(value, bestValue)) bestValue = value, best = x, moved = true;
        }
      }
    }
  }
  return best;
}

double QuadraticFit::At(const std::vector<double>& coded) const {
  const std::vector<double> row = Regressors(coded);
  double y = 0;
  for (std::size_t i = 0; i < row.size(); ++i) y += coefficients[i] * row[i];
  return y;
}

std::optional<QuadraticFit> FitQuadratic(const ProcessModel& model,
                                         const std::vector<std::vector<double>>& factors,
                                         const std::vector<double>& results, std::string& why) {
  QuadraticFit fit;
  // Factors are numbered from 1 in the model and from 0 in each row; one that is constant across
  // rows is dropped, since its columns would repeat the intercept.
  for (int i = 1; i <= model.FactorCount; ++i) {
    const auto [lo, hi] =
        std::minmax_element(factors.begin(), factors.end(), [i](const auto& a, const auto& b) {
          return a[static_cast<std::size_t>(i - 1)] < b[static_cast<std::size_t>(i - 1)];
        });
    if ((*lo)[static_cast<std::size_t>(i - 1)] != (*hi)[static_cast<std::size_t>(i - 1)])
      fit.factors.push_back(i);
  }
  std::vector<std::vector<double>> rows;
  for (const auto& values : factors) {
    std::vector<double> coded;
    for (const int i : fit.factors)
      coded.push_back(ScaleToCoded(values[static_cast<std::size_t>(i - 1)], model.FactorMin[i],
                                   model.FactorMax[i], model.CodedLow[i], model.CodedHigh[i]));
    rows.push_back(Regressors(coded));
  }
  const std::size_t p = rows.front().size();
  // Strictly more measurements than coefficients leaves the residual at least one degree of
  // freedom: two varying factors give p = 6, so seven are needed.
  if (rows.size() <= p) {
    why = "a teljes másodfokú modellhez " + std::to_string(p) + "-nél több mérés kell (" +
          std::to_string(rows.size()) + " van)";
    return std::nullopt;
  }
  const auto b = LeastSquares(rows, results);
  if (!b) {
    // A factor at two levels makes its square a linear function of itself and the intercept, so
    // the rank falls short.
    why =
        "a mérések terve nem határozza meg a teljes másodfokú modellt (minden faktornak legalább három "
        "szinten kell szerepelnie)";
    return std::nullopt;
  }
  fit.coefficients = *b;
  double rss = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    double predicted = 0;
    for (std::size_t j = 0; j < p; ++j) predicted += (*b)[j] * rows[r][j];
    rss += (results[r] - predicted) * (results[r] - predicted);
  }
  fit.residualSd = std::sqrt(rss / static_cast<double>(rows.size() - p));
  return fit;
}

}  // namespace meresszim::teacher
