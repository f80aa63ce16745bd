// The check of a handed-in file against one student's model: the file's measurements are read
// (factor columns and the last result column, or one named), each measurement's error is read
// back through the error law (error_law.h), and the file is judged by the bounds a genuine file
// keeps with probability 1 − kFalseAlarm. The file's label tells which code and which build made
// it; a label naming another code or another build is told in its own words, apart from cheating.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measurements.h"
#include "model/process_model.h"

namespace meresszim::teacher {

// One measurement of a checked file, read back through the error law.
struct CheckedMeasurement {
  std::int32_t caseNo = 0;
  std::vector<double> factors;
  double y = 0;
  double y0 = 0;
  double residual = 0;    // y − y0 on the measured scale
  double sum = 0;         // the sum of draws S that gives y; NaN when none can
  double likelihood = 0;  // P(|S − 25| ≥ |s − 25|); 0 when no error can give y
};

enum class Verdict {
  Consistent,    // the measurements fit the student's own model
  Inconsistent,  // they do not: measured on another model, invented or edited
  OtherCode,     // the file's label names another student's code
  OtherBuild,    // another build of the program made the file
};

// What a result file's label says: the codes it names after "Hallgatói kód: " and the build's
// fingerprint after "program: ".
struct LabelContents {
  std::vector<std::string> codes;
  std::string fingerprint;
};
LabelContents ReadLabel(const std::string& label);

struct FileCheck {
  std::string error;  // why the file could not be checked; empty when it was
  std::string label;  // the file label, which names the code the program recorded
  std::string resultColumn;
  std::vector<CheckedMeasurement> measurements;
  bool consistent = false;
  Verdict verdict = Verdict::Inconsistent;
  std::vector<std::string> reasons;  // why not, in Hungarian
  double sumOfSquares = 0;           // Σ (S − 25)², for comparing models
  double logLikelihood = 0;          // Σ log f(S) under the error law; −∞ when one S is impossible
};

// A genuine file passes with probability at least 1 − kFalseAlarm.
inline constexpr double kFalseAlarm = 1e-4;
FileCheck CheckMeasurements(const ProcessModel& model, const std::vector<std::vector<double>>& factors,
                            const std::vector<double>& results);
// The check of read measurements, with the label's code and build compared to the model's and
// to `fingerprint` (the build's own; empty: not compared).
FileCheck CheckRead(const ProcessModel& model, const Measurements& read, const std::string& fingerprint);
FileCheck CheckFile(const ProcessModel& model, const std::string& path, const std::string& column = {},
                    const std::string& fingerprint = {});

// The verdict in a few words, and the whole report of a file as `check` prints it.
std::string VerdictText(const FileCheck& check);
std::string CheckMessage(const std::string& path, const FileCheck& check);

// Whether the sums of draws of a file pass the bounds (every S in [0, 50], the two means).
bool SumsPass(const double* sums, int count);

}  // namespace meresszim::teacher
