// meresszim-teacher, the teacher's side of per-student models: codes for a class, the answer
// key of a list of codes, the check of handed-in files against a student's own model, the grade
// of how well a student's measurements found the optimum, and all of it for a whole class at
// once. It holds the same encoded table (and secret) as the student package built with it.
//
// The tool's parts, each with its own note: error_law (the law of the measurement error and the
// check's bounds), measurements (reading a handed-in file), check (one file against one model),
// power (what a pass is worth, which models a file fits), optimum (a model's true optimum), fit
// (least squares and the search of a fitted surface), contour (contour lines of a sampled
// surface), grade (the grade and its page), class_list (lists and new codes), key_page (the
// answer key), class_report (the class page and grade book), and here the helpers they share and
// the command line. The commands live here, apart from main(), so that tests run them in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "model/process_model.h"
#include "optimum.h"

namespace meresszim::teacher {

enum ExitStatus { kConsistent = 0, kInconsistent = 1, kBadInput = 2 };

// The model of the student with `code` (normalised; ignored for a table without variants).
ProcessModel StudentModel(const ConfigurationTable& table, const std::string& code);

// The fingerprint of the build the table belongs to: the same in the students' program and the
// teacher's tool of one build, another in every other build; empty without variants.
std::string TableFingerprint(const ConfigurationTable& table);

// A number rounded to `digits` significant digits, as FormatNumber writes it; "–" for a value
// that is not a finite number.
std::string Rounded(double value, int digits);
// A number rounded to what a teacher reads: `digits` significant digits, but no digit finer than
// a thousandth of `scale` (a factor's range, the response's spread).
std::string RoundedTo(double value, double scale, int digits = 4);
// Text for an HTML page, with <, >, & and " escaped.
std::string HtmlEscaped(const std::string& text);

// Factor `factor`'s natural value at a coded value (the coded scaling turned round).
double NaturalValue(const ProcessModel& model, int factor, double coded);

// The factors' names and units from the table (keys 400 + i and 420 + i, optional): "X1" and no
// unit where the table names none.
inline constexpr int kFirstFactorNameKey = 400;
inline constexpr int kFirstFactorUnitKey = 420;
struct FactorNames {
  std::vector<std::string> names;  // [i − 1] for factor i
  std::vector<std::string> units;
  std::string Label(int factor) const;  // "Hőmérséklet (°C)"
};
FactorNames FactorNamesOf(const ConfigurationTable& table, int factorCount);

// The style sheet every page shares, print rules included.
std::string PageStyle();

// Runs a command line (without the program name); Hungarian output on `out`, problems and
// progress on `err`.
int Run(const std::vector<std::string>& arguments, const ConfigurationTable& table, std::ostream& out,
        std::ostream& err);

}  // namespace meresszim::teacher
