// The class: its list of students (a file of codes, one a line, or a CSV of names and codes as a
// spreadsheet saves it) and new codes for it. A list is read whole or refused with the line at
// fault: a teacher fixes it once rather than finding a student missing from the grades.
#pragma once

#include <string>
#include <vector>

#include "app/configuration.h"

namespace meresszim::teacher {

struct Student {
  std::string code;  // normalised
  std::string name;  // empty in a list of codes alone
};

// Reads the list at `path`. A UTF-8 byte-order mark, CRLF line ends, blank lines, a header row
// and the separators ",", ";" and tab are accepted; the code column is the one a header names
// ("kód", "kod", "code") or else the first whose every entry is a code. Empty on success, else
// why not (a file that is not a regular one is refused before it is opened).
std::string ReadClassList(const std::string& path, std::vector<Student>& students);

// `count` distinct codes of letters and digits that cannot be mistaken for each other when read
// aloud or from handwriting (no 0/O, 1/I/L, 2/Z, 5/S, 8/B), chosen so that the students' models
// lie apart: each pair's noiseless responses differ by at least `minimumDistance` times the
// error's size (root mean square over the ranges) where the table's spreads allow it.
std::vector<std::string> MakeCodes(const ConfigurationTable& table, int count, double minimumDistance = 1.0);
inline constexpr char kReadableCodeLetters[] = "ACDEFHJKMNPRTUVWXY34679";

// How far apart two models are: the root mean square of the difference of their noiseless
// responses over a grid of the ranges of the two active factors, in units of the error's size.
double ModelDistance(const ProcessModel& a, const ProcessModel& b);

}  // namespace meresszim::teacher
