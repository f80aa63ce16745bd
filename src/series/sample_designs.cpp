/*
 * Builds the three sample designs from the model's factor ranges. FactorialSigns gives each run's
 * pattern of −1 and +1, Factorial scales that pattern to a chosen fraction of each half-width, and
 * Point maps coded values to real ones and rounds them through Range. MakeSampleDesigns then adds
 * centre, axial and run-order parts.
 */
#include "series/sample_designs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>

namespace meresszim {

namespace {

constexpr int kFullFactorialLimit = 7;  // factors beyond it follow from the first seven

struct Range {
  double min = 0;
  double max = 0;
  double Centre() const { return (min + max) / 2; }
  double Half() const { return (max - min) / 2; }
  // Four significant digits of the range's width, never outside it.
  double Rounded(double value) const {
    // Example: a range from 20 to 80 is 60 wide, and log10 60 ≈ 1.78 floors to 1. The step is
    // therefore 10^-2 = 0.01, and values keep two decimals.
    const double step = std::pow(10.0, std::floor(std::log10(std::abs(max - min))) - 3);
    // The bounds are taken with min and max, so a reversed range still clamps. A value that
    // rounding pushes past an end is pulled back to that end.
    return std::clamp(std::round(value / step) * step, std::min(min, max), std::max(min, max));
  }
};

// The sign (−1 or +1) of every factor in every run of the two-level factorial, standard order.
std::vector<std::vector<int>> FactorialSigns(int factors) {
  const int base = std::min(factors, kFullFactorialLimit);
  std::vector<std::pair<int, int>> products;  // the two base factors each further factor follows
  // Example: 9 factors give base 7 and the pairs (0,1) and (0,2), so factor 8 is x1·x2 and factor
  // 9 is x1·x3, over 128 runs.
  for (int a = 0; a < base && static_cast<int>(products.size()) < factors - base; ++a)
    for (int b = a + 1; b < base && static_cast<int>(products.size()) < factors - base; ++b) products.push_back({a, b});
  std::vector<std::vector<int>> runs;
  for (std::uint32_t run = 0; run < (1u << base); ++run) {
    std::vector<int> signs;
    // Bit `factor` of the run index gives the sign: run 0 has every factor at −1, run 1 raises
    // only the first, and run 2 only the second.
    for (int factor = 0; factor < base; ++factor) signs.push_back((run >> factor & 1u) != 0 ? 1 : -1);
    for (const auto& [a, b] : products) signs.push_back(signs[a] * signs[b]);
    runs.push_back(std::move(signs));
  }
  return runs;
}

std::vector<double> Point(const std::vector<Range>& ranges, const std::vector<double>& coded) {
  std::vector<double> values;
  for (std::size_t i = 0; i < ranges.size(); ++i)
    values.push_back(ranges[i].Rounded(ranges[i].Centre() + coded[i] * ranges[i].Half()));
  return values;
}

std::vector<double> Centre(const std::vector<Range>& ranges) { return Point(ranges, std::vector<double>(ranges.size(), 0.0)); }

std::vector<std::vector<double>> Factorial(const std::vector<Range>& ranges, double level) {
  std::vector<std::vector<double>> runs;
  for (const std::vector<int>& signs : FactorialSigns(static_cast<int>(ranges.size()))) {
    std::vector<double> coded;
    for (const int sign : signs) coded.push_back(sign * level);
    runs.push_back(Point(ranges, coded));
  }
  return runs;
}

}  // namespace

std::vector<SampleDesign> MakeSampleDesigns(const ProgramState& model) {
  const int n = model.FactorCount;
  std::vector<Range> ranges;
  std::vector<std::string> factors;
  for (int i = 1; i <= n; ++i) {
    ranges.push_back({model.FactorMin[i], model.FactorMax[i]});
    factors.push_back("X" + std::to_string(i));
  }

  SampleDesign full{"teljes_faktoros", factors, Factorial(ranges, 0.5)};
  full.runs.insert(full.runs.end(), 3, Centre(ranges));

  // For 3 factors there are 8 runs and α = 8^¼ ≈ 1.682. For a range from 20 to 80 the factorial
  // levels are 50 ± 17.84, which round to 32.16 and 67.84. Beyond seven factors, the 128-run
  // fraction gives α ≈ 3.36.
  const double alpha = std::pow(static_cast<double>(FactorialSigns(n).size()), 0.25);
  SampleDesign composite{"kozponti_osszetett", factors, Factorial(ranges, 1 / alpha)};
  for (int i = 0; i < n; ++i) {
    for (const double end : {ranges[i].min, ranges[i].max}) {
      std::vector<double> axial = Centre(ranges);
      // Axial points take the range's exact end, not a coded value put through Rounded.
      axial[i] = end;
      composite.runs.push_back(std::move(axial));
    }
  }
  // For 3 factors: 8 factorial, 6 axial and 4 centre runs, 18 in all.
  composite.runs.insert(composite.runs.end(), 4, Centre(ranges));

  SampleDesign ordered{"sorrend_es_faktorok", factors, Factorial(ranges, 0.5)};
  ordered.variables.insert(ordered.variables.begin(), "SORREND");
  ordered.runs.insert(ordered.runs.end(), 2, Centre(ranges));
  std::mt19937 shuffle(20261213);  // the same order in every build
  std::shuffle(ordered.runs.begin(), ordered.runs.end(), shuffle);
  // Numbered after the shuffle, so SORREND reads 1, 2, … down the file while the factor runs
  // follow the shuffled order. For 3 factors there are 10 runs.
  for (std::size_t run = 0; run < ordered.runs.size(); ++run)
    ordered.runs[run].insert(ordered.runs[run].begin(), static_cast<double>(run + 1));

  return {full, composite, ordered};
}

}  // namespace meresszim
