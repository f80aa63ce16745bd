/*
 * Checks a whole class's handed-in files and renders the results as an HTML class page, per-file
 * pages, an SVG picture of the optima, a spreadsheet grade book and a plain-text summary.
 * CheckClass builds each student's model, reads each file and gives it to a student by the code in
 * its label or its file name. It then checks and grades the file against that student's model,
 * marks pairs of files that share most measured values, and sorts the files into the list's order.
 * The renderers only read the resulting ClassReport. StandingOf folds a student's files into one
 * standing and MainFile picks the file that speaks for the student, so the page, picture and grade
 * book agree.
 */
#include "class_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "model/decimal.h"
#include "statfile/formats.h"
#include "teacher.h"

namespace meresszim::teacher {

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The class codes that stand in `name` as whole words (between characters that are not letters
// or digits).
std::vector<std::string> CodesInName(const std::string& name, const std::vector<Student>& students) {
  // Matching is done on the upper-cased name, so a code typed in lower case in a file name is
  // still found.
  const std::string upper = Upper(name);
  std::vector<std::string> found;
  for (const Student& student : students) {
    // A code stops being searched at its first whole-word hit, so it is listed at most once. In
    // "ABC123X_ABC123.csv" the first hit is followed by "X" and is skipped; the second is taken.
    for (std::size_t at = upper.find(student.code); at != std::string::npos;
         at = upper.find(student.code, at + 1)) {
      const bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(upper[at - 1]));
      const std::size_t end = at + student.code.size();
      const bool after = end >= upper.size() || !std::isalnum(static_cast<unsigned char>(upper[end]));
      if (before && after) {
        found.push_back(student.code);
        break;
      }
    }
  }
  return found;
}

// Shares strictly between 0 and 1 % or 99 and 100 % are shown as bounds rather than rounded to 0
// or 100. A NaN (no variants) shows as a dash.
std::string Percent(double p) {
  if (!std::isfinite(p)) return "–";
  if (p > 0 && p < 0.01) return "< 1 %";
  if (p < 1 && p > 0.99) return "> 99 %";
  return Rounded(std::round(100 * p), 3) + " %";
}

std::string Joined(const std::vector<std::string>& items, const std::string& separator = ", ") {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// Among the student's readable files, those both consistent and graded rank first, then more
// measurements. On a full tie the earlier file, in report order, stays. Returns null when the
// student has no readable file.
const ClassFile* MainFile(const ClassReport& report, const std::string& code) {
  const ClassFile* best = nullptr;
  for (const ClassFile& file : report.files) {
    if (file.code != code || !file.check.error.empty()) continue;
    const auto rank = [](const ClassFile& f) {
      return std::pair{f.check.consistent && f.grade.has_value(), f.check.measurements.size()};
    };
    // The pair compares lexicographically: a consistent graded file with 10 measurements beats an
    // ungraded one with 50.
    if (!best || rank(file) > rank(*best)) best = &file;
  }
  return best;
}

const char* StandingText(StudentStanding standing) {
  switch (standing) {
    case StudentStanding::Passed:
      return "megfelel";
    case StudentStanding::Failed:
      return "nem felel meg";
    case StudentStanding::Unreadable:
      return "olvashatatlan fájl";
    case StudentStanding::NoFile:
      return "nincs fájl";
  }
  return "";
}

// A name as a spreadsheet column's heading: Hungarian accents dropped, other characters "_".
std::string AsciiName(const std::string& name) {
  static const std::pair<const char*, char> accents[] = {
      {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ö", 'o'}, {"ő", 'o'},
      {"ú", 'u'}, {"ü", 'u'}, {"ű", 'u'}, {"Á", 'A'}, {"É", 'E'}, {"Í", 'I'},
      {"Ó", 'O'}, {"Ö", 'O'}, {"Ő", 'O'}, {"Ú", 'U'}, {"Ü", 'U'}, {"Ű", 'U'}};
  std::string ascii;
  for (std::size_t i = 0; i < name.size();) {
    bool replaced = false;
    for (const auto& [accented, plain] : accents) {
      const std::string_view a(accented);
      if (name.compare(i, a.size(), a) == 0) {
        ascii += plain, i += a.size(), replaced = true;
        break;
      }
    }
    if (replaced) continue;
    const auto c = static_cast<unsigned char>(name[i++]);
    if (std::isalnum(c))
      ascii += static_cast<char>(std::tolower(c));
    else if (c < 0x80 || (c & 0xC0) == 0xC0)
      ascii += '_';  // one "_" for each character that is not a letter
  }
  return ascii;
}

}  // namespace

// Returns the paths in `folder` of a recognised result format, skipping hidden files and any file
// that is the same file as one in `except` (such as the report being written). They are sorted so
// the report's order does not depend on the directory's.
std::vector<std::string> DataFilesIn(const std::string& folder, const std::vector<std::string>& except) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (!statfile::FormatOfPath(path)) continue;
    if (entry.path().filename().string().starts_with(".")) continue;
    std::error_code error;
    // equivalent is called with an error code, so a path it cannot compare counts as not the same
    // and does not throw.
    if (std::any_of(except.begin(), except.end(),
                    [&](const std::string& out) { return std::filesystem::equivalent(out, path, error); }))
      continue;
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

ClassReport CheckClass(const ConfigurationTable& table, const std::vector<Student>& students,
                       const std::vector<std::string>& files, const std::string& column,
                       std::ostream* progress) {
  ClassReport report;
  report.students = students;
  // The first student's model stands for the class when reading files and naming factors, so the
  // list must hold at least one student.
  for (const Student& student : students) report.models.push_back(StudentModel(table, student.code));
  const std::string fingerprint = TableFingerprint(table);
  const ProcessModel& common = report.models.front();
  report.names = FactorNamesOf(table, common.FactorCount);
  std::map<std::string, std::size_t> index;
  for (std::size_t s = 0; s < students.size(); ++s) index[students[s].code] = s;

  std::size_t done = 0;
  const bool variants = VariantsEnabled(table);
  for (const std::string& path : files) {
    ClassFile file;
    file.path = path;
    file.name = std::filesystem::path(path).filename().string();
    Measurements read;
    std::string error;
    try {
      // A reader that throws is treated like one that returns an error: the file is kept in the
      // report as unreadable rather than ending the whole check.
      error = ReadMeasurements(common, path, column, read);
    } catch (const std::exception& thrown) {
      error = thrown.what();
    }
    // Whose file: the code in its label when the class has it, else a code in its name.
    for (const std::string& code : ReadLabel(read.label).codes)
      if (index.contains(code)) file.code = code, file.matchedBy = "címke";
    if (file.code.empty()) {
      const std::vector<std::string> named = CodesInName(file.name, students);
      // A file name decides only when exactly one class code stands in it as a word; a name with
      // two codes leaves the file unmatched.
      if (named.size() == 1) file.code = named.front(), file.matchedBy = "fájlnév";
    }
    if (!error.empty()) {
      file.check.error = error;
    } else if (!file.code.empty()) {
      const ProcessModel& own = report.models[index[file.code]];
      file.check = CheckRead(own, read, fingerprint);
      std::vector<const ProcessModel*> others;
      for (const ProcessModel& model : report.models)
        if (&model != &own) others.push_back(&model);
      // Without a model of its own for each student, no file can be told from another's by its model.
      file.otherPassChance =
          variants ? OtherModelPassChance(own, others, read.factors) : std::numeric_limits<double>::quiet_NaN();
      if (variants) file.fit = FitAgainstClass(report.models, read.factors, read.results);
      // GradeMeasurements writes why a file cannot be graded into gradeProblem; the pages show it
      // in place of the optimum columns.
      file.grade = GradeMeasurements(own, read.factors, read.results, file.gradeProblem);
    } else {
      if (variants) file.fit = FitAgainstClass(report.models, read.factors, read.results);
      file.measurements = read.results.size();
    }
    // Results are kept for every file, readable or not, because the shared-value test below
    // compares them across files.
    file.results = read.results;
    report.files.push_back(std::move(file));
    ++done;
    if (progress) *progress << "\r" << done << "/" << files.size() << " fájl kész" << std::flush;
  }
  if (progress) *progress << "\n";
  // A simulated measurement is a double no one types twice: two students' files that share most
  // of their measured values share their measurements, whatever the models say.
  std::map<double, std::vector<std::size_t>> holders;
  // Each file's values go through a set, so a value repeated within one file counts once. Files
  // are pushed in index order, which makes each pair below (smaller, larger) with one key per
  // pair.
  for (std::size_t f = 0; f < report.files.size(); ++f)
    for (const double y : std::set<double>(report.files[f].results.begin(), report.files[f].results.end()))
      holders[y].push_back(f);
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> shared;
  for (const auto& [value, files] : holders)
    for (std::size_t a = 0; a < files.size(); ++a)
      for (std::size_t b = a + 1; b < files.size(); ++b) ++shared[{files[a], files[b]}];
  for (const auto& [pair, count] : shared) {
    ClassFile& first = report.files[pair.first];
    ClassFile& second = report.files[pair.second];
    if (first.code == second.code && !first.code.empty()) continue;  // one student's file in two formats
    const std::size_t smaller = std::min(first.results.size(), second.results.size());
    // A pair is marked only when its shared distinct values number more than half the shorter
    // file's results. With 10 results, 5 shared values are skipped and 6 are marked.
    if (2 * count < smaller + 1) continue;
    first.sameAs.push_back(second.name);
    second.sameAs.push_back(first.name);
  }
  // Each student's files together, in the order of the list; the unmatched ones last.
  std::stable_sort(report.files.begin(), report.files.end(),
                   [&index](const ClassFile& a, const ClassFile& b) {
                     const std::size_t ia = a.code.empty() ? index.size() : index.at(a.code);
                     const std::size_t ib = b.code.empty() ? index.size() : index.at(b.code);
                     return ia < ib;
                   });
  return report;
}

// Any unreadable file makes the student Unreadable at once. Otherwise a single inconsistent file
// makes them Failed, and they pass only when every file is consistent. A student with one passing
// and one failing file is Failed.
StudentStanding StandingOf(const ClassReport& report, const std::string& code) {
  StudentStanding standing = StudentStanding::NoFile;
  for (const ClassFile& file : report.files) {
    if (file.code != code) continue;
    if (!file.check.error.empty()) return StudentStanding::Unreadable;
    if (!file.check.consistent)
      standing = StudentStanding::Failed;
    else if (standing == StudentStanding::NoFile)
      standing = StudentStanding::Passed;
  }
  return standing;
}

std::string VerdictBox(const FileCheck& check, double otherPassChance, const std::vector<std::string>& fits,
                       std::size_t measurements) {
  std::ostringstream box;
  // The CSS class is error, pass or fail; "other" covers the other-code and other-build verdicts,
  // which are not judged as cheating.
  const char* kind =
      !check.error.empty()
          ? "error"
          : (check.consistent ? "pass" : (check.verdict == Verdict::Inconsistent ? "fail" : "other"));
  box << "<div class=\"verdict " << kind << "\"><b>Ellenőrzés: " << HtmlEscaped(VerdictText(check)) << "</b>";
  if (!check.reasons.empty()) {
    box << "<ul>";
    for (const std::string& reason : check.reasons) box << "<li>" << HtmlEscaped(reason) << "</li>";
    box << "</ul>";
  }
  // The other-model paragraph appears only when a pass chance exists. Above one half, a pass says
  // little about whose model the measurements came from, and the text says so.
  if (std::isfinite(otherPassChance))
    box << "<p>Egy másik hallgató modelljén mért, ugyanennyi (" << measurements
        << ") mérésből álló fájl ezeken a pontokon " << Percent(otherPassChance) << " eséllyel menne át."
        << (otherPassChance > 0.5 ? " Ennyi mérésből nem dönthető el megbízhatóan, kinek a modelljén mértek."
                                  : "")
        << "</p>";
  if (!check.consistent && !fits.empty())
    box << "<p>A mérések ezeknek a kódoknak a modelljéhez illenek: " << HtmlEscaped(Joined(fits)) << "</p>";
  box << "</div>\n";
  return box.str();
}

std::string FilePage(const ClassReport& report, const ClassFile& file) {
  // Expects a file matched to a listed student: the model is found by the position of its code in
  // the list.
  const auto at = std::find_if(report.students.begin(), report.students.end(),
                               [&file](const Student& s) { return s.code == file.code; });
  const ProcessModel& model = report.models[static_cast<std::size_t>(at - report.students.begin())];
  const std::string box =
      VerdictBox(file.check, file.otherPassChance, file.fit.passes, file.check.measurements.size());
  // A graded file gets the full grade page with the verdict box on it; otherwise a short page
  // gives the box and why no grade exists.
  if (file.grade) return GradePage(model, *file.grade, file.code, file.name, report.names, box);
  return "<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\"><title>Értékelés – " +
         HtmlEscaped(file.code) + "</title>\n<style>" + PageStyle() +
         "</style></head><body>\n<h1>Értékelés</h1>\n" + box + "<p>Hallgatói kód: " + HtmlEscaped(file.code) +
         "<br>Fájl: " + HtmlEscaped(file.name) +
         "</p>\n<p>Nincs értékelés: " + HtmlEscaped(file.gradeProblem) + "</p>\n</body></html>\n";
}

std::string ClassPicture(const ClassReport& report) {
  const ProcessModel& common = report.models.front();
  const int a = common.TermFactorA, b = common.TermFactorB;
  // With a single active factor there is no plane to draw, so a sentence stands in for the
  // picture.
  if (a == b) return "<p>A modellben egy faktor hat, ezért nincs kép az optimumokról.</p>\n";
  constexpr double kSize = 480, kMargin = 60;
  const double aLo = std::min(common.FactorMin[a], common.FactorMax[a]),
               aHi = std::max(common.FactorMin[a], common.FactorMax[a]);
  const double bLo = std::min(common.FactorMin[b], common.FactorMax[b]),
               bHi = std::max(common.FactorMin[b], common.FactorMax[b]);
  // The part of the ranges where the optima lie, with a margin: the class's optima are close
  // together, and a picture of the whole ranges would crowd them into a corner.
  double xLo = aHi, xHi = aLo, yLo = bHi, yHi = bLo;
  const auto include = [&](const std::vector<double>& factors) {
    const double x = factors[static_cast<std::size_t>(a - 1)], y = factors[static_cast<std::size_t>(b - 1)];
    xLo = std::min(xLo, x), xHi = std::max(xHi, x), yLo = std::min(yLo, y), yHi = std::max(yHi, y);
  };
  for (std::size_t s = 0; s < report.students.size(); ++s) {
    include(TrueOptimum(report.models[s]).factors);
    if (const ClassFile* file = MainFile(report, report.students[s].code); file && file->grade)
      include(file->grade->fittedOptimum.factors);
  }
  // The pad is the larger of 10 % of the optima's spread and 5 % of the range, then clipped to the
  // range. Range 0–100 with optima between 40 and 50 gives max(1, 5) = 5, so the picture shows
  // 35–55. Optima that all coincide still get a nonzero width.
  const double xPad = std::max(0.1 * (xHi - xLo), 0.05 * (aHi - aLo)),
               yPad = std::max(0.1 * (yHi - yLo), 0.05 * (bHi - bLo));
  xLo = std::max(aLo, xLo - xPad), xHi = std::min(aHi, xHi + xPad), yLo = std::max(bLo, yLo - yPad),
  yHi = std::min(bHi, yHi + yPad);
  const auto px = [&](double x) { return Rounded(kMargin + (x - xLo) / (xHi - xLo) * kSize, 4); };
  // SVG's y grows downward, so y is measured from the bottom edge of the plotting square.
  const auto py = [&](double y) { return Rounded(kMargin + kSize - (y - yLo) / (yHi - yLo) * kSize, 4); };
  std::ostringstream svg;
  svg << "<figure class=\"picture\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
      << kSize + 2 * kMargin << " " << kSize + 2 * kMargin << "\" width=\"" << kSize + 2 * kMargin
      << "\" height=\"" << kSize + 2 * kMargin
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n<rect x=\"" << kMargin << "\" y=\"" << kMargin
      << "\" width=\"" << kSize << "\" height=\"" << kSize << "\" fill=\"#fafafa\" stroke=\"#000\"/>\n";
  // Grey grid lines at the quarters of the square in both directions.
  for (int k = 1; k < 4; ++k)
    svg << "<line x1=\"" << kMargin + kSize * k / 4 << "\" y1=\"" << kMargin << "\" x2=\""
        << kMargin + kSize * k / 4 << "\" y2=\"" << kMargin + kSize << "\" stroke=\"#ddd\"/><line x1=\""
        << kMargin << "\" y1=\"" << kMargin + kSize * k / 4 << "\" x2=\"" << kMargin + kSize << "\" y2=\""
        << kMargin + kSize * k / 4 << "\" stroke=\"#ddd\"/>\n";
  for (std::size_t s = 0; s < report.students.size(); ++s) {
    const std::string& code = report.students[s].code;
    const Optimum truth = TrueOptimum(report.models[s]);
    const double tx = truth.factors[static_cast<std::size_t>(a - 1)],
                 ty = truth.factors[static_cast<std::size_t>(b - 1)];
    svg << "<path d=\"M" << px(tx) << " " << py(ty)
        << "m-4 -4l8 8m0 -8l-8 8\" stroke=\"#555\" stroke-width=\"1.5\"/>\n";
    const ClassFile* file = MainFile(report, code);
    // A student without a graded main file gets only the grey cross and a grey label at the true
    // optimum.
    if (!file || !file->grade) {
      svg << "<text x=\"" << px(tx) << "\" y=\"" << py(ty) << "\" dx=\"6\" dy=\"-4\" fill=\"#777\">"
          << HtmlEscaped(code) << "</text>\n";
      continue;
    }
    const double fx = file->grade->fittedOptimum.factors[static_cast<std::size_t>(a - 1)];
    const double fy = file->grade->fittedOptimum.factors[static_cast<std::size_t>(b - 1)];
    // The colour follows the student's overall standing, not only the main file's verdict.
    const bool passed = StandingOf(report, code) == StudentStanding::Passed;
    const char* colour = passed ? "#1a7f37" : "#c62828";
    svg << "<line x1=\"" << px(tx) << "\" y1=\"" << py(ty) << "\" x2=\"" << px(fx) << "\" y2=\"" << py(fy)
        << "\" stroke=\"" << colour << "\" stroke-width=\"1\"/>\n<circle cx=\"" << px(fx) << "\" cy=\""
        << py(fy) << "\" r=\"4\" fill=\"" << colour << "\"><title>" << HtmlEscaped(code)
        << "</title></circle>\n<text x=\"" << px(fx) << "\" y=\"" << py(fy) << "\" dx=\"6\" dy=\"4\" fill=\""
        << colour << "\">" << HtmlEscaped(code) << "</text>\n";
  }
  // The axis ends are labelled with the clipped bounds, rounded against the full range's width.
  svg << "<text x=\"" << kMargin << "\" y=\"" << kMargin + kSize + 16 << "\">" << RoundedTo(xLo, aHi - aLo)
      << "</text><text x=\"" << kMargin + kSize << "\" y=\"" << kMargin + kSize + 16
      << "\" text-anchor=\"end\">" << RoundedTo(xHi, aHi - aLo) << "</text><text x=\"" << kMargin + kSize / 2
      << "\" y=\"" << kMargin + kSize + 36 << "\" text-anchor=\"middle\">"
      << HtmlEscaped(report.names.Label(a)) << "</text>\n<text x=\"" << kMargin - 6 << "\" y=\""
      << kMargin + kSize << "\" text-anchor=\"end\">" << RoundedTo(yLo, bHi - bLo) << "</text><text x=\""
      << kMargin - 6 << "\" y=\"" << kMargin + 10 << "\" text-anchor=\"end\">" << RoundedTo(yHi, bHi - bLo)
      << "</text><text x=\"18\" y=\"" << kMargin + kSize / 2
      << "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " << kMargin + kSize / 2 << ")\">"
      << HtmlEscaped(report.names.Label(b))
      << "</text>\n</svg><figcaption>Szürke ×: a hallgató modelljének valódi "
      << "optimuma; kör: a méréseire illesztett modell optimuma (zöld: megfelelt, piros: nem), vonal köti "
         "össze a "
         "kettőt.</figcaption></figure>\n";
  return svg.str();
}

std::string ClassPage(const ClassReport& report, const std::string& studentPagesFolder) {
  const ProcessModel& common = report.models.front();
  std::vector<int> active{common.TermFactorA};
  if (common.TermFactorB != common.TermFactorA) active.push_back(common.TermFactorB);
  const bool names = std::any_of(report.students.begin(), report.students.end(),
                                 [](const Student& s) { return !s.name.empty(); });
  // Each student falls in exactly one of the four counts, so they add up to the number of
  // students.
  int passed = 0, failed = 0, missing = 0, unreadable = 0;
  for (const Student& student : report.students) {
    switch (StandingOf(report, student.code)) {
      case StudentStanding::Passed:
        ++passed;
        break;
      case StudentStanding::Failed:
        ++failed;
        break;
      case StudentStanding::NoFile:
        ++missing;
        break;
      case StudentStanding::Unreadable:
        ++unreadable;
        break;
    }
  }
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\">" << kClassPageTitle
       << "\n<style>" << PageStyle()
       << "</style></head><body class=\"wide\">\n<h1>Az osztály eredményei</h1>\n<p class=\"summary\">"
       << report.students.size() << " hallgató, " << report.files.size() << " fájl: <span class=\"pass\">"
       << passed << " megfelelt</span>, <span class=\"fail\">" << failed << " nem felelt meg</span>, "
       << missing << " nem adott be fájlt"
       << (unreadable ? ", " + std::to_string(unreadable) + " fájlja olvashatatlan" : "") << ".</p>\n";
  page << "<table class=\"class\">\n<thead><tr>" << (names ? "<th class=\"text\">név</th>" : "")
       << "<th>kód</th><th class=\"text\">fájl</th><th>mérés</th><th class=\"text\">ítélet</th>"
          "<th title=\"Ennyi eséllyel menne át egy másik hallgató modelljén mért fájl ugyanezeken a "
          "pontokon\">"
          "másik modell átmenne</th>";
  for (const int i : active)
    page << "<th>optimum eltérése: " << HtmlEscaped(report.names.Label(i)) << "</th>";
  page << "<th>eltérés y-ban</th></tr></thead>\n<tbody>\n";
  for (const Student& student : report.students) {
    std::vector<const ClassFile*> files;
    for (const ClassFile& file : report.files)
      if (file.code == student.code) files.push_back(&file);
    // A student without files still gets one row, so every listed code appears; the name and code
    // cells span all of a student's rows.
    const std::size_t rows = std::max<std::size_t>(1, files.size());
    const StudentStanding standing = StandingOf(report, student.code);
    // An unreadable file styles the row as failing; only NoFile gets the neutral class.
    const char* rowClass = standing == StudentStanding::Passed
                               ? "pass"
                               : (standing == StudentStanding::NoFile ? "none" : "fail");
    for (std::size_t r = 0; r < rows; ++r) {
      // Only the first row carries the code as its id, so other pages can link to a student's
      // rows.
      page << "<tr class=\"" << rowClass << (r == 0 ? " first\" id=\"" + student.code : std::string())
           << "\">";
      if (r == 0) {
        if (names)
          page << "<td class=\"text\" rowspan=\"" << rows << "\">" << HtmlEscaped(student.name) << "</td>";
        page << "<td class=\"code\" rowspan=\"" << rows << "\">" << HtmlEscaped(student.code) << "</td>";
      }
      if (files.empty()) {
        // The no-file cell spans file, measurements, verdict and other-model columns (4), each
        // active factor's optimum column and the y column.
        page << "<td class=\"text\" colspan=\"" << 4 + active.size() + 1
             << "\">nincs beadott fájl</td></tr>\n";
        continue;
      }
      const ClassFile& file = *files[r];
      page << "<td class=\"text\">"
           << (file.page.empty()
                   ? HtmlEscaped(file.name)
                   : "<a href=\"" + HtmlEscaped(file.page) + "\">" + HtmlEscaped(file.name) + "</a>")
           << (file.matchedBy == "fájlnév" ? "" : " <small>(címke)</small>") << "</td>";
      page << "<td>" << (file.check.error.empty() ? std::to_string(file.check.measurements.size()) : "–")
           << "</td>";
      page << "<td class=\"text verdict-cell\">" << HtmlEscaped(VerdictText(file.check));
      if (!file.check.reasons.empty())
        page << "<br><small>" << HtmlEscaped(Joined(file.check.reasons, "; ")) << "</small>";
      if (!file.sameAs.empty())
        page << "<br><small class=\"fail\">ugyanazok a mérések, mint: " << HtmlEscaped(Joined(file.sameAs))
             << "</small>";
      if (!file.check.consistent && file.check.error.empty() && !file.fit.passes.empty())
        page << "<br><small>illik ezekhez: " << HtmlEscaped(Joined(file.fit.passes)) << "</small>";
      page << "</td><td>" << (file.check.error.empty() ? Percent(file.otherPassChance) : "–") << "</td>";
      if (file.grade) {
        const OptimumMiss miss =
            MissOf(report.models[static_cast<std::size_t>(&student - report.students.data())], *file.grade);
        for (std::size_t k = 0; k < miss.factors.size(); ++k) {
          const int i = miss.factors[k];
          page << "<td>" << RoundedTo(miss.units[k], std::abs(common.FactorMax[i] - common.FactorMin[i]))
               << " (" << RoundedTo(miss.percent[k], 100) << " %)</td>";
        }
        page << "<td>" << RoundedTo(miss.y, std::abs(common.NoiseSigma) * 10) << "</td>";
      } else {
        page << "<td class=\"text\" colspan=\"" << active.size() + 1 << "\"><small>"
             << HtmlEscaped(file.check.error.empty() ? file.gradeProblem : std::string("–"))
             << "</small></td>";
      }
      page << "</tr>\n";
    }
  }
  page << "</tbody></table>\n";

  std::vector<const ClassFile*> unmatched, elsewhere;
  for (const ClassFile& file : report.files) {
    if (file.code.empty())
      unmatched.push_back(&file);
    else if (file.check.error.empty() && !file.fit.best.empty() && file.fit.best != file.code)
      elsewhere.push_back(&file);
  }
  std::vector<std::string> without;
  for (const Student& student : report.students)
    if (StandingOf(report, student.code) == StudentStanding::NoFile) without.push_back(student.code);
  page << "<h2>Ami nem illik a helyére</h2>\n<ul class=\"lists\">\n<li><b>Kód nélküli fájlok</b> (sem a "
          "címkéjük, sem "
          "a nevük nem nevez meg kódot a listából): "
       << (unmatched.empty() ? std::string("nincs") : "") << "</li>\n";
  for (const ClassFile* file : unmatched)
    page << "<li class=\"sub\">" << HtmlEscaped(file->name)
         << (file->check.error.empty()
                 ? (file->fit.passes.empty() ? " – egyik modellhez sem illik"
                                             : " – illik ezekhez: " + HtmlEscaped(Joined(file->fit.passes)))
                 : " – " + HtmlEscaped(file->check.error))
         << "</li>\n";
  page << "<li><b>Fájl nélküli kódok:</b> "
       << (without.empty() ? std::string("nincs") : HtmlEscaped(Joined(without)))
       << "</li>\n<li><b>Más hallgató modelljéhez jobban illő fájlok:</b> "
       << (elsewhere.empty() ? "nincs" : "") << "</li>\n";
  for (const ClassFile* file : elsewhere)
    page << "<li class=\"sub\">" << HtmlEscaped(file->name) << " (" << HtmlEscaped(file->code)
         << ") – legjobban a(z) " << HtmlEscaped(file->fit.best) << " modelljéhez illik</li>\n";
  std::vector<const ClassFile*> copies;
  for (const ClassFile& file : report.files)
    if (!file.sameAs.empty()) copies.push_back(&file);
  page << "<li><b>Más hallgató fájljával azonos mérések:</b> " << (copies.empty() ? "nincs" : "")
       << "</li>\n";
  for (const ClassFile* file : copies)
    page << "<li class=\"sub\">" << HtmlEscaped(file->name) << " ("
         << HtmlEscaped(file->code.empty() ? "?" : file->code)
         << ") – méréseinek többsége ugyanaz, mint ezekben: " << HtmlEscaped(Joined(file->sameAs))
         << "</li>\n";
  page << "</ul>\n<h2>Az optimumok</h2>\n" << ClassPicture(report);
  page << "<p class=\"note\">Az ítélet a hallgató saját modelljéhez méri a fájlt: valódi mérésekből álló "
          "fájl legalább "
          "9999 esetben 10 000-ből megfelel. A „másik modell átmenne” oszlop azt mondja meg, mekkora "
          "eséllyel felelne meg "
          "egy másik hallgató modelljén, ugyanezeken a pontokon mért fájl: kevés mérésnél nagy, ilyenkor a "
          "megfelelés "
          "keveset bizonyít. Az optimum eltérése a méréseire illesztett teljes másodfokú modell optimumának "
          "távolsága a "
          "valóditól, a faktor egységében és tartományának százalékában."
       << (studentPagesFolder.empty() ? "" : " A fájlok neve a részletes értékelésükre mutat.") << "</p>\n";
  page << "</body></html>\n";
  return page.str();
}

// One row per listed student in list order, with CRLF line ends; the per-factor columns follow the
// active factors, as in the class page.
std::string GradeBookCsv(const ClassReport& report) {
  // For a Hungarian spreadsheet: a byte-order mark, ";" between fields and a decimal comma.
  const ProcessModel& common = report.models.front();
  std::vector<int> active{common.TermFactorA};
  if (common.TermFactorB != common.TermFactorA) active.push_back(common.TermFactorB);
  const auto number = [](const std::string& text) {
    std::string comma = text;
    std::replace(comma.begin(), comma.end(), '.', ',');
    return comma;
  };
  // A field holding ";", a quote or a newline is quoted, with inner quotes doubled: a"b becomes
  // "a""b". The code is written unquoted.
  const auto field = [](const std::string& text) {
    if (text.find_first_of(";\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  // Column names use AsciiName so that accented factor names give plain headings.
  std::string text = std::string(kGradeBookHeader) + "indok;fajlok;meresek;masik_modell_atmenne_szazalek";
  for (const int i : active) {
    const std::string name = AsciiName(report.names.names[static_cast<std::size_t>(i - 1)]);
    text += ";opt_elteres_" + name + ";opt_elteres_" + name + "_szazalek";
  }
  text += ";y_elteres\r\n";
  for (std::size_t s = 0; s < report.students.size(); ++s) {
    const Student& student = report.students[s];
    std::vector<std::string> files, reasons;
    for (const ClassFile& file : report.files) {
      if (file.code != student.code) continue;
      files.push_back(file.name);
      // Reasons gather each file that failed its check, and each file that shares measurements
      // with another, joined with " | " into one cell.
      if (!file.check.consistent) reasons.push_back(file.name + ": " + VerdictText(file.check));
      if (!file.sameAs.empty())
        reasons.push_back(file.name + ": ugyanazok a mérések, mint: " + Joined(file.sameAs));
    }
    const ClassFile* main = MainFile(report, student.code);
    text +=
        student.code + ";" + field(student.name) + ";" + StandingText(StandingOf(report, student.code)) +
        ";" + field(Joined(reasons, " | ")) + ";" + field(Joined(files, " | ")) + ";" +
        (main ? std::to_string(main->check.measurements.size()) : "") + ";" +
        (main && std::isfinite(main->otherPassChance) ? number(Rounded(100 * main->otherPassChance, 3)) : "");
    if (main && main->grade) {
      const OptimumMiss miss = MissOf(report.models[s], *main->grade);
      for (std::size_t k = 0; k < miss.factors.size(); ++k)
        text += ";" + number(Rounded(miss.units[k], 4)) + ";" + number(Rounded(miss.percent[k], 3));
      text += ";" + number(Rounded(miss.y, 4));
    } else {
      // An ungraded student gets two empty fields per active factor and one for y, keeping the
      // columns aligned with the header.
      for (std::size_t k = 0; k < active.size(); ++k) text += ";;";
      text += ";";
    }
    text += "\r\n";
  }
  return text;
}

std::string ClassSummary(const ClassReport& report) {
  std::ostringstream out;
  out << "kód\tfájl\tmérés\tmásik modell átmenne\títélet\n";
  // One tab-separated line per file in report order, then one per student with no file.
  for (const ClassFile& file : report.files) {
    out << (file.code.empty() ? "?" : file.code) << "\t" << file.name << "\t"
        << (file.check.error.empty()
                ? std::to_string(std::max(file.measurements, file.check.measurements.size()))
                : "–")
        << "\t" << (file.code.empty() || !file.check.error.empty() ? "–" : Percent(file.otherPassChance))
        << "\t";
    if (!file.check.error.empty())
      out << VerdictText(file.check) << "\n";
    else if (!file.code.empty())
      out << VerdictText(file.check)
          << (file.sameAs.empty() ? "" : "; ugyanazok a mérések, mint: " + Joined(file.sameAs)) << "\n";
    else if (file.fit.passes.empty())
      out << "sem a címkéje, sem a neve nem nevez meg kódot; egyik modellhez sem illik\n";
    else
      out << "sem a címkéje, sem a neve nem nevez meg kódot; ezekhez illik: " << Joined(file.fit.passes)
          << "\n";
  }
  for (const Student& student : report.students)
    if (StandingOf(report, student.code) == StudentStanding::NoFile)
      out << student.code << "\t–\t–\t–\tnincs fájl\n";
  return out.str();
}

}  // namespace meresszim::teacher
