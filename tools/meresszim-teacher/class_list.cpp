/*
 * Reads a class list into Student records and makes new student codes for a class. ReadClassList
 * reads the whole file into rows of trimmed fields and picks the code column, either from a header
 * or by its content. It then turns each later row into a Student and refuses the whole list at the
 * first bad or repeated code. MakeCodes draws random codes from the readable letters. When the
 * table gives each student a model of their own, a code is kept only if ModelDistance puts its
 * model far enough from every model already kept.
 */
#include "class_list.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "model/simulation.h"
#include "model/student_variant.h"
#include "statfile/shown_text.h"
#include "teacher.h"

namespace meresszim::teacher {

namespace {

constexpr std::uintmax_t kLargestList = 1 << 20;  // a class list of a megabyte is not a class list

// Strips spaces, tabs, carriage returns and double quotes from both ends, so a field a spreadsheet
// wrapped in quotes reads the same as a bare one; quotes inside the text are kept.
std::string Trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '"'; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// The separator is the first of tab, ";" and "," that occurs anywhere in the line, in that order:
// "Kovács, Anna;ABC" splits on ";" only, giving two fields.
std::vector<std::string> Fields(const std::string& line) {
  char separator = 0;
  for (const char candidate : {'\t', ';', ','})
    if (line.find(candidate) != std::string::npos) {
      separator = candidate;
      break;
    }
  std::vector<std::string> fields;
  // A line with none of the separators is a single field, as in a plain list of codes one a line.
  if (separator == 0) return {Trimmed(line)};
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(Trimmed(field));
  // getline yields no empty field after a trailing separator, so one is added: "A;B;" gives "A",
  // "B" and "".
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string ReadClassList(const std::string& path, std::vector<Student>& students) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A failing status call and a path that does not exist give the same "not found" message.
  if (error || !std::filesystem::exists(status)) return path + ": a lista nem található";
  if (!std::filesystem::is_regular_file(status))
    return path + ": nem közönséges fájl (mappa, eszköz vagy cső), nem olvasom";
  // The size is read before the error is tested; a failed size read also refuses the list, under
  // the size message.
  if (std::filesystem::file_size(path, error) > kLargestList || error)
    return path + ": túl nagy egy osztály listájának (legfeljebb 1 MB)";
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": a lista nem nyitható meg";
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  std::string line;
  // Line numbers count every physical line, skipped ones included, so the messages below point at
  // the line as the teacher's editor shows it.
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // as Notepad saves
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines holding only blanks, separators and quotes are dropped; a spreadsheet saves such empty
    // rows as ";;;" or ",,".
    if (line.find_first_not_of(" \t;,\"") == std::string::npos) continue;
    rows.emplace_back(number, Fields(line));
  }
  if (rows.empty()) return path + ": a lista üres";

  // The code column: named by a header, or the first whose every entry is a code.
  int codeColumn = -1, nameColumn = -1;
  std::size_t first = 0;
  const auto& header = rows.front().second;
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string title = Lowered(header[c]);
    if (title == "kód" || title == "kod" || title == "code" || title == "hallgatói kód" || title == "neptun")
      codeColumn = static_cast<int>(c);
    if (title == "név" || title == "nev" || title == "name" || title == "hallgató" || title == "hallgato")
      nameColumn = static_cast<int>(c);
  }
  // A header that names the code column means the data starts on the second row.
  if (codeColumn >= 0) {
    first = 1;
  } else {
    std::size_t widest = 0;
    for (const auto& [number, fields] : rows) widest = std::max(widest, fields.size());
    // With no recognised header, the first column in which every row holds a code is taken (no
    // header, data from row 0). Failing that, the first column in which every row but the first
    // does (an unrecognised header, data from row 1). A row too short to reach the column counts
    // as not a code.
    for (std::size_t c = 0; c < widest && codeColumn < 0; ++c) {
      bool all = true;
      for (std::size_t r = 0; r < rows.size() && all; ++r)
        all = c < rows[r].second.size() && NormalisedStudentCode(rows[r].second[c]).has_value();
      bool allButHeader = !all && rows.size() > 1;
      for (std::size_t r = 1; r < rows.size() && allButHeader; ++r)
        allButHeader = c < rows[r].second.size() && NormalisedStudentCode(rows[r].second[c]).has_value();
      if (all || allButHeader) codeColumn = static_cast<int>(c), first = all ? 0 : 1;
    }
    if (codeColumn < 0) {
      // Say where: the first line without a code in the first column.
      for (const auto& [number, fields] : rows)
        if (!NormalisedStudentCode(fields.front()))
          return path + ":" + std::to_string(number) + ": nem hallgatói kód: " + statfile::ShownText(fields.front()) +
                 " (hat betű vagy számjegy kell)";
      return path + ": nincs benne hallgatói kódok oszlopa";
    }
  }
  // Each normalised code maps to the line it first stood on, so a repeat is refused with both line
  // numbers.
  std::map<std::string, int> seen;
  for (std::size_t r = first; r < rows.size(); ++r) {
    const auto& [number, fields] = rows[r];
    const std::string text = static_cast<std::size_t>(codeColumn) < fields.size()
                                 ? fields[static_cast<std::size_t>(codeColumn)]
                                 : "";
    const auto code = NormalisedStudentCode(text);
    if (!code)
      return path + ":" + std::to_string(number) + ": nem hallgatói kód: " + statfile::ShownText(text) +
             " (hat betű vagy számjegy kell)";
    if (const auto earlier = seen.find(*code); earlier != seen.end())
      return path + ":" + std::to_string(number) + ": a(z) " + *code + " kód már szerepelt a(z) " +
             std::to_string(earlier->second) + ". sorban (két hallgatónak ugyanaz a modellje lenne)";
    seen[*code] = number;
    Student student{*code, {}};
    // With a named name column only that column gives the name; otherwise every other non-empty
    // field is joined with spaces, e.g. "Kovács", "Anna" gives "Kovács Anna".
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (static_cast<int>(c) == codeColumn || fields[c].empty()) continue;
      if (nameColumn >= 0 && static_cast<int>(c) != nameColumn) continue;
      student.name += (student.name.empty() ? "" : " ") + fields[c];
    }
    students.push_back(std::move(student));
  }
  return {};
}

// Both models are evaluated at the same grid points, taken from a's two term factors and a's
// ranges. Every other factor keeps its own model's FactorValue.
double ModelDistance(const ProcessModel& a, const ProcessModel& b) {
  ProcessModel x = a, y = b;
  const int fa = a.TermFactorA, fb = a.TermFactorB;
  double sum = 0;
  int n = 0;
  // An 11 × 11 grid over the two ranges, ends included: 121 points.
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      x.FactorValue[fa] = y.FactorValue[fa] = a.FactorMin[fa] + (a.FactorMax[fa] - a.FactorMin[fa]) * i / 10;
      x.FactorValue[fb] = y.FactorValue[fb] = a.FactorMin[fb] + (a.FactorMax[fb] - a.FactorMin[fb]) * j / 10;
      const double d = NoiselessResponse(x) - NoiselessResponse(y);
      sum += d * d;
      ++n;
    }
  // The result is divided by |a.NoiseSigma|, with 1e-300 keeping a zero sigma from dividing by
  // zero. A constant difference of 0.5 with sigma 0.25 gives 2.
  return std::sqrt(sum / n) / std::max(std::abs(a.NoiseSigma), 1e-300);
}

std::vector<std::string> MakeCodes(const ConfigurationTable& table, int count, double minimumDistance) {
  std::random_device device;
  // Two 32-bit draws from the device make one 64-bit seed, so each run gives different codes.
  std::mt19937_64 random((std::uint64_t{device()} << 32) ^ device());
  const std::string letters = kReadableCodeLetters;
  const bool variants = VariantsEnabled(table);
  std::vector<std::string> codes;
  std::vector<ProcessModel> models;
  std::set<std::string> taken;
  // Codes far apart as long as they can be found; after many misses any new code will do.
  for (int attempt = 0; static_cast<int>(codes.size()) < count; ++attempt) {
    std::string code;
    for (std::size_t c = 0; c < kStudentCodeLength; ++c) code += letters[random() % letters.size()];
    if (taken.contains(code)) continue;
    // `attempt` counts every draw, repeated codes included. After 1000 × count draws the distance
    // test is dropped, so the loop ends as long as the alphabet has `count` distinct codes.
    // Without variants every student shares one model and no distance is tested.
    if (variants && attempt < 1000 * count) {
      ProcessModel model = StudentModel(table, code);
      const bool apart = std::all_of(models.begin(), models.end(), [&](const ProcessModel& other) {
        return ModelDistance(model, other) >= minimumDistance;
      });
      if (!apart) continue;
      models.push_back(std::move(model));
    }
    taken.insert(code);
    codes.push_back(code);
  }
  return codes;
}

}  // namespace meresszim::teacher
