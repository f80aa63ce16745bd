/*
 * Turns a student's measurements into a grade and renders that grade as an HTML page.
 * GradeMeasurements fits the full quadratic with FitQuadratic and reads the true coefficients of
 * the active factors off the noiseless response by central differences. It then locates the fitted
 * optimum with SearchBox over the coded box of the varying factors. GradePage and MissOf only read
 * the finished Grade together with the same ProcessModel. The page draws the true and the fitted
 * surfaces through Panel with one colour scale and contour levels taken from the true surface.
 * Factors are numbered from 1, so vectors indexed by factor use i - 1.
 */
#include "grade.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "contour.h"
#include "model/decimal.h"
#include "model/simulation.h"

namespace meresszim::teacher {

namespace {

// Fallback label for factor i, and the form used in term names such as x1².
std::string FactorName(int i) { return "x" + std::to_string(i); }

}  // namespace

std::optional<Grade> GradeMeasurements(const ProcessModel& model,
                                       const std::vector<std::vector<double>>& factors,
                                       const std::vector<double>& results, std::string& why) {
  // On failure the fit has already written its reason into why, which is passed back with no
  // grade.
  auto fit = FitQuadratic(model, factors, results, why);
  if (!fit) return std::nullopt;
  Grade grade;
  grade.fit = std::move(*fit);
  grade.points = factors;
  grade.trueOptimum = TrueOptimum(model);
  grade.active = {model.TermFactorA};
  if (model.TermFactorB != model.TermFactorA) grade.active.push_back(model.TermFactorB);

  // The true polynomial in the active factors' coded values, read off by exact differences.
  const auto truth = [&model](double a, double b) {
    // When both term factors are the same factor, the second coded argument repeats the first, so
    // the surface is read along that one factor.
    return ResponseAtCoded(model, a, model.TermFactorA == model.TermFactorB ? a : b);
  };
  // Index of a factor among the fit's varying factors, or -1 when the measurements never vary it
  // and the fit has no terms for it.
  const auto position = [&grade](int factor) -> std::ptrdiff_t {
    const auto found = std::find(grade.fit.factors.begin(), grade.fit.factors.end(), factor);
    return found == grade.fit.factors.end() ? -1 : found - grade.fit.factors.begin();
  };
  const std::size_t v = grade.fit.factors.size();
  // Coefficient at an index, or NaN for -1, which marks a term the fit cannot supply; the NaN then
  // carries into the page's deviation column.
  const auto fitted = [&](std::ptrdiff_t index) {
    return index < 0 ? std::numeric_limits<double>::quiet_NaN()
                     : grade.fit.coefficients[static_cast<std::size_t>(index)];
  };
  // Position of bij among the coefficients: pairs come row by row after b0, the v linear terms and
  // the v square terms. For v = 3, (0,1) gives 7, (0,2) gives 8 and (1,2) gives 9.
  const auto pairIndex = [v](std::size_t i, std::size_t j) {  // i < j
    std::size_t index = 1 + 2 * v;
    for (std::size_t r = 0; r < i; ++r) index += v - r - 1;
    return static_cast<std::ptrdiff_t>(index + (j - i - 1));
  };
  // Central differences are exact for a quadratic: with f = b0 + b1 a + b11 a², f(1) = b0 + b1 +
  // b11 and f(-1) = b0 - b1 + b11, so (f(1) - f(-1))/2 = b1 and (f(1) + f(-1))/2 - f(0) = b11.
  const double f00 = truth(0, 0);
  grade.terms.push_back("b0");
  grade.fitted.push_back(grade.fit.coefficients[0]);
  grade.truth.push_back(f00);
  for (std::size_t t = 0; t < grade.active.size(); ++t) {
    const int factor = grade.active[t];
    const std::ptrdiff_t at = position(factor);
    // The first active factor is the first argument of truth and the second active factor is the
    // second, with the other one held at coded 0.
    const double plus = t == 0 ? truth(1, 0) : truth(0, 1), minus = t == 0 ? truth(-1, 0) : truth(0, -1);
    grade.terms.push_back(FactorName(factor));
    // The linear term bi sits at 1 + position and the square term bii at 1 + v + position.
    grade.fitted.push_back(fitted(at < 0 ? -1 : 1 + at));
    grade.truth.push_back((plus - minus) / 2);
    grade.terms.push_back(FactorName(factor) + "²");
    grade.fitted.push_back(fitted(at < 0 ? -1 : 1 + static_cast<std::ptrdiff_t>(v) + at));
    grade.truth.push_back((plus + minus) / 2 - f00);
  }
  if (grade.active.size() == 2) {
    const std::ptrdiff_t i = position(grade.active[0]), j = position(grade.active[1]);
    grade.terms.push_back(FactorName(grade.active[0]) + "·" + FactorName(grade.active[1]));
    // pairIndex needs i < j, and the fit's factor order need not match the active order, hence min
    // and max.
    grade.fitted.push_back(i < 0 || j < 0 ? std::numeric_limits<double>::quiet_NaN()
                                          : fitted(pairIndex(static_cast<std::size_t>(std::min(i, j)),
                                                             static_cast<std::size_t>(std::max(i, j)))));
    // The mixed difference cancels every linear and square term, and the four corners each
    // contribute +b12, so the sum divided by 4 is b12.
    grade.truth.push_back((truth(1, 1) - truth(1, -1) - truth(-1, 1) + truth(-1, -1)) / 4);
  }

  // The fitted optimum over the ranges of the varying factors; the others stay where they were measured.
  std::vector<double> lo, hi;
  for (const int i : grade.fit.factors) {
    // Coded limits may be given in either order, so the box takes the smaller one as lo.
    lo.push_back(std::min(model.CodedLow[i], model.CodedHigh[i]));
    hi.push_back(std::max(model.CodedLow[i], model.CodedHigh[i]));
  }
  grade.fittedOptimum.maximum = grade.trueOptimum.maximum;
  // Starting from the first measured row keeps each factor that is not varied at the value it was
  // measured at; only the varying factors are overwritten below.
  grade.fittedOptimum.factors = factors.front();
  if (!grade.fit.factors.empty()) {
    // SearchBox works in coded values, one per fit factor in fit.factors order. Each result is
    // converted back to natural units and stored in that factor's slot (number - 1).
    const std::vector<double> best =
        SearchBox([&grade](const std::vector<double>& x) { return grade.fit.At(x); }, lo, hi,
                  grade.trueOptimum.maximum);
    for (std::size_t k = 0; k < grade.fit.factors.size(); ++k)
      grade.fittedOptimum.factors[static_cast<std::size_t>(grade.fit.factors[k] - 1)] =
          NaturalValue(model, grade.fit.factors[k], best[k]);
    grade.fittedOptimum.y = grade.fit.At(best);
  } else {
    // With no varying factor the model reduces to b0, which becomes the fitted optimum's response.
    grade.fittedOptimum.y = grade.fit.coefficients[0];
  }
  return grade;
}

namespace {

// A colour from dark blue (0) to yellow (1).
std::string Colour(double t) {
  // Clamping keeps the channels within r 30–255, g 40–230 and b 40–140. Each channel then fits two
  // hex digits, and "#rrggbb" plus its terminator fills the 8-byte buffer exactly.
  t = std::clamp(t, 0.0, 1.0);
  const int r = static_cast<int>(30 + 225 * t), g = static_cast<int>(40 + 190 * t),
            b = static_cast<int>(140 - 100 * t);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

// One panel: the surface z(x, y) over the natural ranges of the two active factors as coloured
// cells, contour lines at `levels` by marching squares, the measured points and both optima.
std::string Panel(const std::string& title, const std::function<double(double, double)>& z, double xLo,
                  double xHi, double yLo, double yHi, double zLo, double zHi,
                  const std::vector<double>& levels, const std::vector<std::pair<double, double>>& points,
                  std::pair<double, double> trueOpt, std::pair<double, double> fittedOpt,
                  const std::string& xName, const std::string& yName) {
  // The surface is sampled at (kCells + 1)² points over the natural ranges; grid[i][j] holds
  // column i along x and row j along y.
  constexpr int kCells = 40;
  constexpr double kSize = 300, kMargin = 50;
  const auto px = [&](double x) { return kMargin + (x - xLo) / (xHi - xLo) * kSize; };
  // SVG y grows downward, so yLo maps to the bottom edge of the plot.
  const auto py = [&](double y) { return kMargin + kSize - (y - yLo) / (yHi - yLo) * kSize; };
  std::vector<std::vector<double>> grid(kCells + 1, std::vector<double>(kCells + 1));
  for (int i = 0; i <= kCells; ++i)
    for (int j = 0; j <= kCells; ++j)
      grid[i][j] = z(xLo + (xHi - xLo) * i / kCells, yLo + (yHi - yLo) * j / kCells);
  std::ostringstream svg;
  svg << "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kSize + 2 * kMargin << "\" height=\""
      << kSize + 2 * kMargin << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  const double cell = kSize / kCells;
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j) {
      // Each cell is coloured by the mean of its four corner samples, normalised on the shared zLo
      // … zHi scale; Colour clamps values outside that scale.
      const double mean = (grid[i][j] + grid[i + 1][j] + grid[i][j + 1] + grid[i + 1][j + 1]) / 4;
      // Cells are drawn 0.3 wider and taller than the step so that neighbouring rectangles overlap
      // and no gaps show between them.
      svg << "<rect x=\"" << Rounded(kMargin + i * cell, 4) << "\" y=\""
          << Rounded(kMargin + kSize - (j + 1) * cell, 4) << "\" width=\"" << Rounded(cell + 0.3, 4)
          << "\" height=\"" << Rounded(cell + 0.3, 4) << "\" fill=\"" << Colour((mean - zLo) / (zHi - zLo))
          << "\"/>\n";
    }
  svg << "<g stroke=\"#fff\" stroke-width=\"1\" fill=\"none\">\n";
  // Contour coordinates are multiplied by the cell size, so they are treated as grid-step units,
  // and y is flipped like the cells.
  for (const double level : levels)
    for (const ContourSegment& line : ContourSegments(grid, level))
      svg << "<line x1=\"" << Rounded(kMargin + line.x1 * cell, 4) << "\" y1=\""
          << Rounded(kMargin + kSize - line.y1 * cell, 4) << "\" x2=\""
          << Rounded(kMargin + line.x2 * cell, 4) << "\" y2=\""
          << Rounded(kMargin + kSize - line.y2 * cell, 4) << "\"/>\n";
  svg << "</g>\n";
  for (const auto& [x, y] : points)
    svg << "<circle cx=\"" << Rounded(px(x), 4) << "\" cy=\"" << Rounded(py(y), 4)
        << "\" r=\"2.5\" fill=\"#000\"/>\n";
  // The true optimum is a 12 px red cross centred on the point: the path starts 6 px up and left,
  // draws down-right, moves up 12 and draws down-left.
  svg << "<path d=\"M" << Rounded(px(trueOpt.first) - 6, 6) << " " << Rounded(py(trueOpt.second) - 6, 6)
      << "l12 12m0 -12l-12 12\""
      << " stroke=\"#d00\" stroke-width=\"3\"/>\n";
  // The fitted optimum is a hollow ring drawn after the cross, so both marks stay visible when
  // they coincide.
  svg << "<circle cx=\"" << Rounded(px(fittedOpt.first), 6) << "\" cy=\"" << Rounded(py(fittedOpt.second), 6)
      << "\" r=\"7\" fill=\"none\" stroke=\"#0a0\" stroke-width=\"3\"/>\n";
  svg << "<rect x=\"" << kMargin << "\" y=\"" << kMargin << "\" width=\"" << kSize << "\" height=\"" << kSize
      << "\" fill=\"none\" stroke=\"#000\"/>\n";
  svg << "<text x=\"" << kMargin << "\" y=\"" << kMargin + kSize + 15 << "\">" << Rounded(xLo, 6) << "</text>"
      << "<text x=\"" << kMargin + kSize << "\" y=\"" << kMargin + kSize + 15 << "\" text-anchor=\"end\">"
      << Rounded(xHi, 6) << "</text><text x=\"" << kMargin + kSize / 2 << "\" y=\"" << kMargin + kSize + 30
      << "\" text-anchor=\"middle\">" << xName << "</text>\n";
  svg << "<text x=\"" << kMargin - 4 << "\" y=\"" << kMargin + kSize << "\" text-anchor=\"end\">"
      << Rounded(yLo, 6) << "</text><text x=\"" << kMargin - 4 << "\" y=\"" << kMargin + 8
      << "\" text-anchor=\"end\">" << Rounded(yHi, 6) << "</text><text x=\"14\" y=\"" << kMargin + kSize / 2
      << "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " << kMargin + kSize / 2 << ")\">" << yName
      << "</text>\n";
  // Only the title is escaped here; the axis names arrive already escaped from the caller.
  svg << "<text x=\"" << kMargin + kSize / 2 << "\" y=\"30\" text-anchor=\"middle\" font-size=\"14\">"
      << HtmlEscaped(title) << "</text>\n</svg></figure>\n";
  return svg.str();
}

}  // namespace

// Misses are absolute differences in natural units, and the percentage divides by the factor's
// full range. For example, a miss of 1 on a factor running from 10 to 30 is 5%. Only the active
// factors are measured.
OptimumMiss MissOf(const ProcessModel& model, const Grade& grade) {
  OptimumMiss miss;
  for (const int i : grade.active) {
    const double d = grade.fittedOptimum.factors[static_cast<std::size_t>(i - 1)] -
                     grade.trueOptimum.factors[static_cast<std::size_t>(i - 1)];
    miss.factors.push_back(i);
    miss.units.push_back(std::abs(d));
    miss.percent.push_back(100 * std::abs(d) / std::abs(model.FactorMax[i] - model.FactorMin[i]));
  }
  miss.y = std::abs(grade.fittedOptimum.y - grade.trueOptimum.y);
  return miss;
}

std::string GradePage(const ProcessModel& model, const Grade& grade, const std::string& code,
                      const std::string& fileName, const FactorNames& names, const std::string& verdict) {
  // Without configured names each factor is labelled x1, x2, ….
  const auto label = [&names](int i) { return names.names.empty() ? FactorName(i) : names.Label(i); };
  std::ostringstream page;
  // An empty code stands for the shared model rather than one student's.
  const std::string who = code.empty() ? std::string("közös modell") : "hallgatói kód: " + code;
  // verdict is inserted as HTML, unescaped; the other caller-supplied texts are escaped.
  page << "<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\">\n<title>Értékelés – "
       << HtmlEscaped(who) << "</title>\n<style>" << PageStyle()
       << "</style>\n</head><body>\n<h1>Értékelés</h1>\n"
       << verdict << "<p>" << HtmlEscaped(who) << "<br>Fájl: " << HtmlEscaped(fileName)
       << "<br>Mérések: " << grade.points.size()
       << "; a teljes másodfokú modell maradék szórása: " << Rounded(grade.fit.residualSd, 3)
       << " (a modell hibájáé: " << Rounded(std::abs(model.NoiseSigma), 3) << ")</p>\n";
  // A non-zero TransformKind means the fitted column approximates the measured, transformed
  // response while the true column comes from the noiseless one, and the page says so.
  if (model.TransformKind != 0)
    page << "<p>A modell transzformált választ mér: az illesztett polinom a mért választ közelíti, a valódi "
            "együtthatók a zajmentes válaszéi.</p>\n";

  const double ySpread = std::abs(model.NoiseSigma) * 10;  // to a hundredth of the error's size
  page << "<h2>Együtthatók (kódolt "
          "faktorértékekben)</h2>\n<table><tr><th>tag</th><th>illesztett</th><th>valódi</th>"
          "<th>eltérés</th></tr>\n";
  for (std::size_t t = 0; t < grade.terms.size(); ++t)
    page << "<tr><td>" << HtmlEscaped(grade.terms[t]) << "</td><td>" << RoundedTo(grade.fitted[t], ySpread)
         << "</td><td>" << RoundedTo(grade.truth[t], ySpread) << "</td><td>"
         << RoundedTo(grade.fitted[t] - grade.truth[t], ySpread) << "</td></tr>\n";
  page << "</table>\n";

  page << "<h2>Optimum (" << (grade.trueOptimum.maximum ? "maximum" : "minimum")
       << ")</h2>\n<table><tr><th></th><th>illesztett</th><th>valódi</th><th>eltérés a tartomány "
          "%-ában</th></tr>\n";
  // Every factor gets a row. Inactive factors show "bármely" as their true value and no miss,
  // because the page marks them as having no effect.
  for (int i = 1; i <= model.FactorCount; ++i) {
    const double fitted = grade.fittedOptimum.factors[static_cast<std::size_t>(i - 1)];
    const double truth = grade.trueOptimum.factors[static_cast<std::size_t>(i - 1)];
    const bool active = std::find(grade.active.begin(), grade.active.end(), i) != grade.active.end();
    // Factor values are rounded relative to the factor's range, and the miss percentage relative
    // to 100.
    const double range = std::abs(model.FactorMax[i] - model.FactorMin[i]);
    page << "<tr><td>" << HtmlEscaped(label(i)) << (active ? "" : " (hatástalan)") << "</td><td>"
         << RoundedTo(fitted, range) << "</td><td>"
         << (active ? RoundedTo(truth, range) : std::string("bármely")) << "</td><td>"
         << (active ? RoundedTo(100 * std::abs(fitted - truth) / range, 100) : std::string("–"))
         << "</td></tr>\n";
  }
  page << "<tr><td>y</td><td>" << RoundedTo(grade.fittedOptimum.y, ySpread) << "</td><td>"
       << RoundedTo(grade.trueOptimum.y, ySpread) << "</td><td></td></tr>\n</table>\n";

  if (grade.active.size() == 2) {
    const int a = grade.active[0], b = grade.active[1];
    const double xLo = std::min(model.FactorMin[a], model.FactorMax[a]),
                 xHi = std::max(model.FactorMin[a], model.FactorMax[a]);
    const double yLo = std::min(model.FactorMin[b], model.FactorMax[b]),
                 yHi = std::max(model.FactorMin[b], model.FactorMax[b]);
    const auto coded = [&model](int i, double x) {
      return ScaleToCoded(x, model.FactorMin[i], model.FactorMax[i], model.CodedLow[i], model.CodedHigh[i]);
    };
    // Both surfaces take natural values on the two axes and convert them to coded values before
    // evaluating.
    const auto trueZ = [&](double x, double y) { return ResponseAtCoded(model, coded(a, x), coded(b, y)); };
    // The fitted surface is a slice: varying factors other than the two drawn are held at the
    // fitted optimum. A drawn factor that the fit lacks simply drops out of its input.
    const auto fittedZ = [&](double x, double y) {
      std::vector<double> values;
      for (const int i : grade.fit.factors) {
        const double natural =
            i == a ? x : (i == b ? y : grade.fittedOptimum.factors[static_cast<std::size_t>(i - 1)]);
        values.push_back(coded(i, natural));
      }
      return grade.fit.At(values);
    };
    // The colour range and contour levels come from the true surface alone, sampled on the same 41
    // × 41 grid that Panel uses. Both pictures therefore share one scale, and the fitted one clips
    // at its ends.
    double zLo = std::numeric_limits<double>::max(), zHi = std::numeric_limits<double>::lowest();
    for (int i = 0; i <= 40; ++i)
      for (int j = 0; j <= 40; ++j) {
        const double value = trueZ(xLo + (xHi - xLo) * i / 40, yLo + (yHi - yLo) * j / 40);
        zLo = std::min(zLo, value), zHi = std::max(zHi, value);
      }
    // A flat surface would make zHi - zLo zero, and Panel's colouring divides by it.
    if (zHi == zLo) zHi = zLo + 1;
    std::vector<double> levels;
    // Eleven levels at twelfths of the range, skipping both ends, where a line would only touch
    // the extreme.
    for (int k = 1; k < 12; ++k) levels.push_back(zLo + (zHi - zLo) * k / 12);
    std::vector<std::pair<double, double>> points;
    // Each measurement is projected onto the two drawn factors.
    for (const auto& p : grade.points)
      points.emplace_back(p[static_cast<std::size_t>(a - 1)], p[static_cast<std::size_t>(b - 1)]);
    const std::pair trueOpt{grade.trueOptimum.factors[static_cast<std::size_t>(a - 1)],
                            grade.trueOptimum.factors[static_cast<std::size_t>(b - 1)]};
    const std::pair fittedOpt{grade.fittedOptimum.factors[static_cast<std::size_t>(a - 1)],
                              grade.fittedOptimum.factors[static_cast<std::size_t>(b - 1)]};
    page << "<h2>Válaszfelület</h2>\n<p>Azonos színskála és szintvonalak mindkét képen. Pontok: a mérések; "
            "piros ×: "
            "a valódi optimum; zöld kör: az illesztett modell optimuma.</p>\n";
    page << Panel("Valódi (zajmentes)", trueZ, xLo, xHi, yLo, yHi, zLo, zHi, levels, points, trueOpt,
                  fittedOpt, HtmlEscaped(label(a)), HtmlEscaped(label(b)));
    page << Panel("Illesztett", fittedZ, xLo, xHi, yLo, yHi, zLo, zHi, levels, points, trueOpt, fittedOpt,
                  HtmlEscaped(label(a)), HtmlEscaped(label(b)));
  } else {
    page << "<p>A modellben egy faktor hat, ezért nincs kétdimenziós kép.</p>\n";
  }
  page << "</body></html>\n";
  return page.str();
}

}  // namespace meresszim::teacher
