/*
 * Checks whether a measurement file fits a student's model. ReadLabel extracts the student codes
 * and the program fingerprint from the file label. CheckMeasurements recomputes each row's
 * noiseless response and turns the residual into S through SumOfDrawsFor; it then tests each S for
 * possibility and the whole set's mean and spread against BoundsFor. CheckRead adds the file's
 * case numbers and the label checks, where a code or build mismatch overrides the verdict.
 * CheckFile wraps the reading and turns failures into FileCheck.error, and VerdictText and
 * CheckMessage render the Hungarian report.
 */
#include "check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>

#include "error_law.h"
#include "model/decimal.h"
#include "model/simulation.h"
#include "openfile/open_file.h"
#include "openfile/result_file.h"
#include "statfile/shown_text.h"
#include "statfile/statfile_internal.h"
#include "teacher.h"

namespace meresszim::teacher {

// Every occurrence of the prefix contributes a code, which is the run of letters and digits after
// it and may be empty. The search resumes one character later, so overlapping occurrences are
// found too. Only the first fingerprint occurrence is read, as the hex digits that follow it.
LabelContents ReadLabel(const std::string& label) {
  LabelContents contents;
  const std::string prefix = kStudentCodeLabelPrefix;
  const auto word = [](unsigned char c) { return std::isalnum(c) != 0; };
  for (std::size_t at = label.find(prefix); at != std::string::npos; at = label.find(prefix, at + 1)) {
    const std::size_t start = at + prefix.size();
    std::size_t end = start;
    while (end < label.size() && word(static_cast<unsigned char>(label[end]))) ++end;
    contents.codes.push_back(label.substr(start, end - start));  // whole, so that "ABC1234" is not ABC123
  }
  const std::string build = kProgramFingerprintLabel;
  if (const std::size_t at = label.find(build); at != std::string::npos) {
    std::size_t end = at + build.size();
    while (end < label.size() && std::isxdigit(static_cast<unsigned char>(label[end]))) ++end;
    contents.fingerprint = label.substr(at + build.size(), end - at - build.size());
  }
  return contents;
}

// False when there are no sums, or when any sum lies outside [0, kUniformsPerError] by more than
// 1e-6; the negated test also rejects NaN. Otherwise the mean and the mean square of the centred
// sums must lie within BoundsFor.
bool SumsPass(const double* sums, int count) {
  if (count <= 0) return false;
  const CheckBounds bounds = BoundsFor(count, kFalseAlarm);
  double centred = 0, squares = 0;
  for (int i = 0; i < count; ++i) {
    const double s = sums[i];
    if (!(s >= -1e-6 && s <= kUniformsPerError + 1e-6)) return false;
    centred += s - kUniformsPerError / 2.0;
    squares += (s - kUniformsPerError / 2.0) * (s - kUniformsPerError / 2.0);
  }
  const double mean = centred / count, meanSquare = squares / count;
  return std::abs(mean) <= bounds.meanBound && meanSquare <= bounds.squaresHigh &&
         meanSquare >= bounds.squaresLow;
}

// Expects one factor row per result, each with FactorCount values; the indexing is unchecked.
// FactorValue is 1-based, so row value i-1 goes to factor i.
FileCheck CheckMeasurements(const ProcessModel& model, const std::vector<std::vector<double>>& factors,
                            const std::vector<double>& results) {
  FileCheck check;
  ProcessModel at = model;
  double sumCentred = 0, sumSquares = 0;
  int impossible = 0, outside = 0;
  for (std::size_t row = 0; row < results.size(); ++row) {
    CheckedMeasurement m;
    m.caseNo = static_cast<std::int32_t>(row + 1);
    m.factors = factors[row];
    for (int i = 1; i <= model.FactorCount; ++i) {
      const double x = factors[row][static_cast<std::size_t>(i - 1)];
      at.FactorValue[i] = x;
      // The program takes no value outside a factor's range, in either mode.
      if (!(x >= std::min(model.FactorMin[i], model.FactorMax[i]) &&
            x <= std::max(model.FactorMin[i], model.FactorMax[i])))
        ++outside;
    }
    m.y = results[row];
    std::optional<double> s;
    try {
      m.y0 = NoiselessResponse(at);
      m.residual = m.y - m.y0;
      // With zero noise, only an exact fit within a relative 1e-9 is possible, and it is given S =
      // 25, the centre of [0, 50]. For example, y0 = 10 allows a residual up to 1.1e-8.
      s = model.NoiseSigma == 0
              ? (std::abs(m.residual) <= 1e-9 * (1 + std::abs(m.y0)) ? std::optional(25.0) : std::nullopt)
              : SumOfDrawsFor(model, m.y0, m.y);
    } catch (const std::exception&) {  // outside the response's domain: no measurement gives it
      m.y0 = m.residual = std::numeric_limits<double>::quiet_NaN();
    }
    // Up to rounding, a genuine S lies in [0, 50]: allow for the last digits of y and y0.
    const double slack = 1e-6 + 1e-9 * std::sqrt(5.0) * (1 + std::abs(m.y) + std::abs(m.y0)) /
                                    std::max(std::abs(model.NoiseSigma), 1e-300);
    const bool possible = s && std::isfinite(*s) && *s >= -slack && *s <= kUniformsPerError + slack;
    m.sum = s && std::isfinite(*s) ? *s : std::numeric_limits<double>::quiet_NaN();
    // A likelihood of 0 marks an impossible row, and CheckMessage prints it as "lehetetlen".
    m.likelihood = possible ? TwoSidedTail(*s) : 0;
    if (!possible) ++impossible;
    if (possible) {
      sumCentred += *s - kUniformsPerError / 2.0;
      sumSquares += (*s - kUniformsPerError / 2.0) * (*s - kUniformsPerError / 2.0);
      // Clamping lets an S that lies just outside the range, within the slack, still get a log
      // density.
      check.logLikelihood += LogDensityOfSum(std::clamp(*s, 0.0, double{kUniformsPerError}));
    }
    check.measurements.push_back(std::move(m));
  }
  check.sumOfSquares = sumSquares;
  // A single impossible row makes the whole file's log-likelihood -infinity.
  if (impossible > 0) {
    check.logLikelihood = -std::numeric_limits<double>::infinity();
    check.reasons.push_back(std::to_string(impossible) +
                            " mérés hibája kívül esik a modell hibájának lehetséges tartományán");
  }
  if (outside > 0)
    check.reasons.push_back(std::to_string(outside) +
                            " faktorérték kívül esik a faktor tartományán (a program ilyet "
                            "nem mér)");
  const int count = static_cast<int>(results.size());
  // The mean and spread tests run only for a noisy model whose rows are all possible and
  // non-empty.
  if (model.NoiseSigma != 0 && impossible == 0 && count > 0) {
    const CheckBounds bounds = BoundsFor(count, kFalseAlarm);
    const double mean = sumCentred / count, meanSquare = sumSquares / count;
    // The bounds are in units of S; multiplying by scale shows them in the error's own units.
    const double scale = std::abs(model.NoiseSigma) / std::sqrt(5.0);  // one unit of S on the error's scale
    if (std::abs(mean) > bounds.meanBound)
      check.reasons.push_back("a hibák átlaga (" + Rounded(mean * scale, 4) +
                              ") túl messze van 0-tól (határ: ±" + Rounded(bounds.meanBound * scale, 4) +
                              ")");
    if (meanSquare > bounds.squaresHigh)
      check.reasons.push_back("a hibák szórása (" + Rounded(std::sqrt(meanSquare) * scale, 4) +
                              ") nagyobb, mint a modellé lehet (határ: " +
                              Rounded(std::sqrt(bounds.squaresHigh) * scale, 4) + ")");
    if (meanSquare < bounds.squaresLow)
      check.reasons.push_back(
          "a hibák szórása (" + Rounded(std::sqrt(meanSquare) * scale, 4) +
          ") kisebb, mint a modellé lehet (határ: " + Rounded(std::sqrt(bounds.squaresLow) * scale, 4) + ")");
  }
  // Any reason makes the file inconsistent, including out-of-range factor values on their own.
  check.consistent = check.reasons.empty();
  check.verdict = check.consistent ? Verdict::Consistent : Verdict::Inconsistent;
  return check;
}

FileCheck CheckRead(const ProcessModel& model, const Measurements& read, const std::string& fingerprint) {
  FileCheck check = CheckMeasurements(model, read.factors, read.results);
  check.label = read.label;
  check.resultColumn = read.resultColumn;
  // Case numbers read from the file replace the 1-based row numbers wherever the file supplies
  // them.
  for (std::size_t i = 0; i < check.measurements.size() && i < read.caseNos.size(); ++i)
    check.measurements[i].caseNo = read.caseNos[i];
  const LabelContents label = ReadLabel(read.label);
  // A code mismatch is raised only when both the model and the label name codes and none of the
  // label's codes matches.
  if (!model.StudentCode.empty() && !label.codes.empty() &&
      std::find(label.codes.begin(), label.codes.end(), model.StudentCode) == label.codes.end()) {
    std::string named;
    for (const std::string& code : label.codes) named += (named.empty() ? "" : ", ") + code;
    check.reasons.insert(check.reasons.begin(),
                         "a fájl címkéje szerint a(z) " + named + " kódú program készítette, nem a(z) " +
                             model.StudentCode + " kódú (elírt kód vagy másik hallgató fájlja)");
    check.verdict = Verdict::OtherCode;
    check.consistent = false;
  }
  // Checked after the code, so OtherBuild overrides OtherCode and its reason is listed first.
  if (!fingerprint.empty() && !label.fingerprint.empty() && label.fingerprint != fingerprint) {
    check.reasons.insert(check.reasons.begin(),
                         "a fájlt a program egy másik kiadása készítette (ujjlenyomata " + label.fingerprint +
                             ", a kiosztotté " + fingerprint + ")");
    check.verdict = Verdict::OtherBuild;
    check.consistent = false;
  }
  return check;
}

// A reading error and a thrown exception both yield a FileCheck that carries only the error.
FileCheck CheckFile(const ProcessModel& model, const std::string& path, const std::string& column,
                    const std::string& fingerprint) {
  Measurements read;
  try {
    if (std::string error = ReadMeasurements(model, path, column, read); !error.empty()) {
      FileCheck failed;
      failed.error = std::move(error);
      return failed;
    }
    return CheckRead(model, read, fingerprint);
  } catch (const std::exception& error) {
    FileCheck failed;
    failed.error = error.what();
    return failed;
  }
}

// An error takes precedence over any verdict; Inconsistent falls through to the final text.
std::string VerdictText(const FileCheck& check) {
  if (!check.error.empty()) return "nem ellenőrizhető: " + check.error;
  switch (check.verdict) {
    case Verdict::Consistent:
      return "megfelel a hallgató modelljének";
    case Verdict::OtherCode:
      return "a címke másik hallgatói kódot nevez meg";
    case Verdict::OtherBuild:
      return "a program egy másik kiadásával készült";
    case Verdict::Inconsistent:
      break;
  }
  return "NEM felel meg a hallgató modelljének (másik hallgató modelljén mért, kitalált vagy átírt mérések)";
}

std::string CheckMessage(const std::string& path, const FileCheck& check) {
  std::ostringstream out;
  out << statfile::ShownText(path) << ":";
  if (!check.error.empty()) {
    out << " hiba: " << check.error << "\n";
    return out.str();
  }
  out << " " << check.measurements.size() << " mérés";
  // The result column is named only when it is not the default result variable.
  if (!check.resultColumn.empty() && check.resultColumn != kResultVariableName)
    out << " (" << check.resultColumn << ")";
  out << "\n";
  if (!check.label.empty()) out << "  A fájl címkéje: " << statfile::ShownText(check.label) << "\n";
  out << "  eset\tmért\tzajmentes\tmaradék\tvalószínűség\n";
  for (const CheckedMeasurement& m : check.measurements) {
    out << "  " << m.caseNo << "\t" << Rounded(m.y, 15) << "\t" << Rounded(m.y0, 15) << "\t"
        << Rounded(m.residual, 6) << "\t" << (m.likelihood == 0 ? "lehetetlen" : Rounded(m.likelihood, 3))
        << "\n";
  }
  // A consistent file ends the verdict with a full stop; otherwise a colon introduces the listed
  // reasons.
  out << "  Ítélet: " << VerdictText(check) << (check.consistent ? ".\n" : ":\n");
  for (const std::string& reason : check.reasons) out << "    - " << reason << "\n";
  return out.str();
}

}  // namespace meresszim::teacher
