// meresszim-teacher, the teacher's side of per-student models: the answer key of a list of
// student codes, the check of handed-in files against a student's own model, and the grade of
// how well a student's measurements found the optimum. It holds the same encoded table (and
// secret) as the student package built with it. The commands live here, apart from main(), so
// that tests run them in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "openfile/session.h"

namespace meresszim::teacher {

enum ExitStatus { kConsistent = 0, kInconsistent = 1, kBadInput = 2 };

// The model of the student with `code` (normalised; ignored for a table without variants).
ProgramState StudentModel(const ConfigurationTable& table, const std::string& code);

// A number rounded to `digits` significant digits, as FormatNumber writes it; "–" for NaN.
std::string Rounded(double value, int digits);
// Text for an HTML page, with <, >, & and " escaped.
std::string HtmlEscaped(const std::string& text);

// Factor `factor`'s natural value at a coded value (the coded scaling turned round).
double NaturalValue(const ProgramState& model, int factor, double coded);

// The optimum of the noiseless response inside the factor ranges: its maximum when the
// response is concave, its minimum when it is convex, otherwise (a saddle, a ridge) its maximum.
// factors[i − 1] is factor i in natural units; a factor without effect stands at its default.
struct Optimum {
  std::vector<double> factors;
  double y = 0;
  bool maximum = true;
};
Optimum TrueOptimum(const ProgramState& model);

// One measurement of a checked file, read back through the error law.
struct CheckedMeasurement {
  std::int32_t caseNo = 0;
  std::vector<double> factors;
  double y = 0;
  double y0 = 0;
  double residual = 0;   // y − y0 on the measured scale
  double sum = 0;        // the sum of draws S that gives y; NaN when none can
  double likelihood = 0; // P(|S − 25| ≥ |s − 25|); 0 when no error can give y
};

struct FileCheck {
  std::string error;  // why the file could not be checked; empty when it was
  std::string label;  // the file label, which names the code the program recorded
  std::vector<CheckedMeasurement> measurements;
  bool consistent = false;
  std::vector<std::string> reasons;  // why not, in Hungarian
};

// Checks the measurements in the file's variables X1 … Xn (or, without such names, its first n
// variables) and EREDMENY. A genuine file passes with probability at least 1 − kFalseAlarm.
inline constexpr double kFalseAlarm = 1e-4;
FileCheck CheckFile(const ProgramState& model, const std::string& path);
// The same for measurements in memory (factor values per row, and the measured y).
FileCheck CheckMeasurements(const ProgramState& model, const std::vector<std::vector<double>>& factors,
                            const std::vector<double>& results);

// Runs a command line (without the program name); Hungarian output on `out`, problems on `err`.
int Run(const std::vector<std::string>& arguments, const ConfigurationTable& table, std::ostream& out,
        std::ostream& err);

}  // namespace meresszim::teacher
