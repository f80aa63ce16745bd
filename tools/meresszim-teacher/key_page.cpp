/*
 * Builds a class's answer key in three formats from one shared Key. MakeKey builds each student's
 * model from the configuration table and the student's code, then computes its true optimum. It
 * also finds which of the 12 coefficients differ between students. The active factors, the factor
 * names and the response rounding step come from the first student's model. KeyTable, KeyCsv and
 * KeyPage each rebuild the Key and then only format it; all three read the first row, so the
 * student list must not be empty.
 */
#include "key_page.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "model/decimal.h"
#include "teacher.h"

namespace meresszim::teacher {

namespace {

struct KeyRow {
  // Points into the students vector given to MakeKey, which must outlive the Key.
  const Student* student = nullptr;
  ProcessModel model;
  Optimum optimum;
};

struct Key {
  std::vector<KeyRow> rows;
  std::vector<int> varying;  // coefficients that differ between students
  std::vector<int> active;   // factors that act on the response
  FactorNames names;
  double ySpread = 1;
};

Key MakeKey(const ConfigurationTable& table, const std::vector<Student>& students) {
  Key key;
  for (const Student& student : students) {
    // One row per student, in list order, each with the model built from that student's code and
    // its noiseless optimum.
    KeyRow row{&student, StudentModel(table, student.code), {}};
    row.optimum = TrueOptimum(row.model);
    key.rows.push_back(std::move(row));
  }
  const ProcessModel& first = key.rows.front().model;
  // A coefficient index counts as varying when any student's value differs from the first
  // student's; the comparison is exact.
  for (int k = 0; k < 12; ++k) {
    const bool differs = std::any_of(key.rows.begin(), key.rows.end(), [&](const KeyRow& row) {
      return row.model.Coefficients[static_cast<std::size_t>(k)] !=
             first.Coefficients[static_cast<std::size_t>(k)];
    });
    if (differs) key.varying.push_back(k);
  }
  // Active factors and names are taken from the first model, not checked against the others.
  key.active = {first.TermFactorA};
  if (first.TermFactorB != first.TermFactorA) key.active.push_back(first.TermFactorB);
  key.names = FactorNamesOf(table, first.FactorCount);
  double lo = 1e300, hi = -1e300;
  for (const KeyRow& row : key.rows) lo = std::min(lo, row.optimum.y), hi = std::max(hi, row.optimum.y);
  // The floor keeps the rounding step positive when the model has no noise.
  key.ySpread = std::max(std::abs(first.NoiseSigma) * 10, 1e-12);  // to a hundredth of the error's size
  return key;
}

// Width of factor i's natural range, used as the rounding scale for its optimum setting.
double Range(const ProcessModel& model, int i) { return std::abs(model.FactorMax[i] - model.FactorMin[i]); }

}  // namespace

std::string KeyTable(const ConfigurationTable& table, const std::vector<Student>& students) {
  const Key key = MakeKey(table, students);
  std::ostringstream out;
  // Whether the key reports maxima or minima is read from the first student's optimum.
  const bool maximum = key.rows.front().optimum.maximum;
  out << "Megoldókulcs (az optimum a zajmentes válasz " << (maximum ? "maximuma" : "minimuma") << ")\n";
  out << "kód";
  for (const int i : key.active) out << "\t" << key.names.Label(i);
  out << "\ty";
  for (const int k : key.varying) out << "\tC" << k;
  out << "\tnév\n";
  for (const KeyRow& row : key.rows) {
    out << row.student->code;
    for (const int i : key.active)
      out << "\t" << RoundedTo(row.optimum.factors[static_cast<std::size_t>(i - 1)], Range(row.model, i));
    out << "\t" << RoundedTo(row.optimum.y, key.ySpread);
    for (const int k : key.varying)
      out << "\t" << Rounded(row.model.Coefficients[static_cast<std::size_t>(k)], 4);
    out << "\t" << row.student->name << "\n";
  }
  return out.str();
}

std::string KeyCsv(const ConfigurationTable& table, const std::vector<Student>& students) {
  const Key key = MakeKey(table, students);
  std::string text = "kod";
  // Unlike the table and the page, the CSV lists all twelve coefficients and every factor's
  // optimum at full precision.
  for (int k = 0; k < 12; ++k) text += ",C" + std::to_string(k);
  const int n = key.rows.front().model.FactorCount;
  // The header's factor count comes from the first model, while each row writes its own optimum
  // vector.
  for (int i = 1; i <= n; ++i) text += ",opt_" + std::to_string(i);
  text += ",opt_y\n";
  for (const KeyRow& row : key.rows) {
    text += row.student->code;
    for (const double c : row.model.Coefficients) text += "," + FormatNumber(c);
    for (const double x : row.optimum.factors) text += "," + FormatNumber(x);
    text += "," + FormatNumber(row.optimum.y) + "\n";
  }
  return text;
}

std::string KeyPage(const ConfigurationTable& table, const std::vector<Student>& students) {
  const Key key = MakeKey(table, students);
  const ProcessModel& first = key.rows.front().model;
  const bool maximum = key.rows.front().optimum.maximum;
  // The name column appears only if at least one student has a name.
  const bool names =
      std::any_of(students.begin(), students.end(), [](const Student& s) { return !s.name.empty(); });
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"hu\"><head><meta "
          "charset=\"utf-8\"><title>Megoldókulcs</title>\n<style>"
       << PageStyle() << "</style></head><body>\n<h1>Megoldókulcs</h1>\n<p>Az optimum a zajmentes válasz "
       << (maximum ? "maximuma" : "minimuma")
       << " a faktorok tartományán belül; a többi faktor nem hat a válaszra.</p>\n";
  page << "<table class=\"key\">\n<thead><tr><th>kód</th>" << (names ? "<th class=\"text\">név</th>" : "");
  for (const int i : key.active) page << "<th>" << HtmlEscaped(key.names.Label(i)) << "</th>";
  page << "<th>y az optimumban</th>";
  for (const int k : key.varying) page << "<th class=\"minor\">C" << k << "</th>";
  page << "</tr></thead>\n<tbody>\n";
  for (const KeyRow& row : key.rows) {
    page << "<tr><td class=\"code\">" << HtmlEscaped(row.student->code) << "</td>";
    if (names) page << "<td class=\"text\">" << HtmlEscaped(row.student->name) << "</td>";
    for (const int i : key.active)
      page << "<td>" << RoundedTo(row.optimum.factors[static_cast<std::size_t>(i - 1)], Range(row.model, i))
           << "</td>";
    page << "<td><b>" << RoundedTo(row.optimum.y, key.ySpread) << "</b></td>";
    for (const int k : key.varying)
      page << "<td class=\"minor\">" << Rounded(row.model.Coefficients[static_cast<std::size_t>(k)], 4)
           << "</td>";
    page << "</tr>\n";
  }
  page << "</tbody></table>\n";
  std::string common;
  // Coefficients equal for every student are listed once in a note under the table instead of as
  // columns.
  for (int k = 0; k < 12; ++k)
    if (std::find(key.varying.begin(), key.varying.end(), k) == key.varying.end())
      common += (common.empty() ? "" : ", ") + std::string("C") + std::to_string(k) + " = " +
                Rounded(first.Coefficients[static_cast<std::size_t>(k)], 4);
  if (!common.empty())
    page << "<p class=\"note\">Minden hallgatónál azonos együtthatók: " << HtmlEscaped(common) << ".</p>\n";
  page << "</body></html>\n";
  return page.str();
}

}  // namespace meresszim::teacher
