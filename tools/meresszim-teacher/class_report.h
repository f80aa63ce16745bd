// A whole class at once: every data file of a folder matched to a student of the list (by the
// code in its label, else by a code in its name), checked against that student's model, graded,
// and set against the other students' models; the result as one page with a row per student, a
// picture of every student's fitted optimum against the true one, a page per file, and a CSV for
// the grade book.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "check.h"
#include "class_list.h"
#include "grade.h"
#include "power.h"

namespace meresszim::teacher {

struct ClassFile {
  std::string path;
  std::string name;       // the file's name without its folder
  std::string code;       // the student it belongs to; empty when it matches none
  std::string matchedBy;  // "címke" or "fájlnév"
  FileCheck check;
  std::optional<Grade> grade;
  std::string gradeProblem;  // why there is no grade
  double otherPassChance = 0;
  std::vector<double> results;      // the measured values, for finding the same ones in two files
  std::vector<std::string> sameAs;  // files of other students that share most of its measurements
  std::size_t measurements = 0;     // of a file that matches no student (a checked one has its own)
  ClassFit fit;
  std::string page;  // the file's own page, relative to the class page; empty without one
};

struct ClassReport {
  std::vector<Student> students;
  std::vector<ProcessModel> models;  // per student
  std::vector<ClassFile> files;      // in the order of the students, then the unmatched ones
  FactorNames names;
  std::string folder;
};

// Checks and grades every data file in `files` against the class. `progress`, when given,
// is told of each file as it is done.
ClassReport CheckClass(const ConfigurationTable& table, const std::vector<Student>& students,
                       const std::vector<std::string>& files, const std::string& column,
                       std::ostream* progress);

// The files of `folder` that the data-file library reads (not its subfolders), in name order,
// leaving out `except` (the outputs of this run).
std::vector<std::string> DataFilesIn(const std::string& folder, const std::vector<std::string>& except);

// What a student's row says: the student's files and the worst verdict among them.
enum class StudentStanding { Passed, Failed, Unreadable, NoFile };
StudentStanding StandingOf(const ClassReport& report, const std::string& code);

// How the grade book and the class page begin, so that a new run may replace an earlier one's.
inline constexpr char kGradeBookHeader[] = "\xEF\xBB\xBFkod;nev;itelet;";
inline constexpr char kClassPageTitle[] = "<title>Az osztály eredményei</title>";

std::string ClassPage(const ClassReport& report, const std::string& studentPagesFolder);
std::string ClassPicture(const ClassReport& report);
std::string GradeBookCsv(const ClassReport& report);
std::string ClassSummary(const ClassReport& report);  // for the terminal
// The page of one file: the check's verdict on top, then its grade.
std::string FilePage(const ClassReport& report, const ClassFile& file);
std::string VerdictBox(const FileCheck& check, double otherPassChance, const std::vector<std::string>& fits,
                       std::size_t measurements);

}  // namespace meresszim::teacher
