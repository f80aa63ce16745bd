#include "teacher.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "openfile/open_file.h"
#include "error_law.h"
#include "grade.h"
#include "model/decimal.h"
#include "model/simulation.h"
#include "model/student_variant.h"
#include "statfile/shown_text.h"
#include "statfile/statfile_internal.h"

namespace meresszim::teacher {

namespace {

constexpr const char* kUsage =
    "Használat:\n"
    "  meresszim-teacher key KÓDOK.txt [-o FÁJL.csv|FÁJL.html]\n"
    "      a kódok (soronként egy) modelljeinek együtthatói és optimuma: a megoldókulcs\n"
    "  meresszim-teacher check --code KÓD FÁJL...\n"
    "      megfelelnek-e a fájlok mérései a hallgató saját modelljének\n"
    "  meresszim-teacher grade --code KÓD FÁJL [-o FÁJL.html]\n"
    "      a mérésekre illesztett másodfokú modell és optimuma a valódihoz mérve\n";

class UsageError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};


// The measurements of a result file or run design: factor values and EREDMENY, rows with a
// missing value left out (the result file's empty last case).
struct Measurements {
  std::vector<std::int32_t> caseNos;
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  std::string label;
};

std::string ReadMeasurements(const ProgramState& model, const std::string& path, Measurements& read) {
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  if (const StaError error = statfile::DataFile::Open(path, statfile::Access::ReadOnly, file, &detail);
      error != StaError::kOk) {
    return "a fájl nem nyitható meg (" + std::string(StaErrorMessage(StaStatus(error))) +
           (detail.empty() ? "" : ": " + statfile::ShownText(detail)) + ")";
  }
  const statfile::Dataset& data = file->Data();
  read.label = data.fileLabel;
  const auto find = [&data](const std::string& name) -> int {
    for (std::size_t c = 0; c < data.columns.size(); ++c)
      if (data.columns[c].name == name && data.columns[c].kind == statfile::ColumnKind::Number) return static_cast<int>(c);
    return -1;
  };
  const int result = find(kResultVariableName);
  if (result < 0) return "nincs benne EREDMENY nevű számváltozó";
  std::vector<int> columns;
  for (int i = 1; i <= model.FactorCount; ++i) columns.push_back(find("X" + std::to_string(i)));
  if (std::count(columns.begin(), columns.end(), -1) > 0) {
    // A run design names its factors as it likes: the n number variables before EREDMENY.
    if (result < model.FactorCount)
      return "az EREDMENY előtt nincs " + std::to_string(model.FactorCount) + " faktorváltozó";
    for (int i = 0; i < model.FactorCount; ++i) columns[static_cast<std::size_t>(i)] = result - model.FactorCount + i;
    for (const int c : columns)
      if (data.columns[static_cast<std::size_t>(c)].kind != statfile::ColumnKind::Number)
        return "a faktorok oszlopa (" + data.columns[static_cast<std::size_t>(c)].name + ") nem szám";
  }
  for (std::int32_t row = 0; row < data.caseCount; ++row) {
    std::vector<double> values;
    bool complete = true;
    for (const int c : columns) {
      values.push_back(data.columns[static_cast<std::size_t>(c)].numbers[static_cast<std::size_t>(row)]);
      complete = complete && !std::isnan(values.back());
    }
    const double y = data.columns[static_cast<std::size_t>(result)].numbers[static_cast<std::size_t>(row)];
    if (!complete || std::isnan(y)) continue;
    read.caseNos.push_back(row + 1);
    read.factors.push_back(std::move(values));
    read.results.push_back(y);
  }
  if (read.results.empty()) return "nincs benne mérés";
  return {};
}

std::string CheckMessage(const std::string& path, const FileCheck& check) {
  std::ostringstream out;
  out << statfile::ShownText(path) << ":";
  if (!check.error.empty()) {
    out << " hiba: " << check.error << "\n";
    return out.str();
  }
  out << " " << check.measurements.size() << " mérés\n";
  if (!check.label.empty()) out << "  A fájl címkéje: " << statfile::ShownText(check.label) << "\n";
  out << "  eset\tmért\tzajmentes\tmaradék\tvalószínűség\n";
  for (const CheckedMeasurement& m : check.measurements) {
    out << "  " << m.caseNo << "\t" << FormatNumber(m.y) << "\t" << FormatNumber(m.y0) << "\t"
        << Rounded(m.residual, 6) << "\t" << (m.likelihood == 0 ? "lehetetlen" : Rounded(m.likelihood, 3)) << "\n";
  }
  if (check.consistent) {
    out << "  Ítélet: megfelel a hallgató modelljének.\n";
  } else {
    out << "  Ítélet: NEM felel meg a hallgató modelljének (másik hallgató modelljéből másolt, kitalált vagy "
           "átírt mérések):\n";
    for (const std::string& reason : check.reasons) out << "    - " << reason << "\n";
  }
  return out.str();
}

struct Arguments {
  std::string command;
  std::string code;
  std::string output;
  std::vector<std::string> files;
};

Arguments Parse(const std::vector<std::string>& arguments) {
  Arguments parsed;
  if (arguments.empty()) throw UsageError("Hiányzik a parancs.");
  parsed.command = arguments[0];
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if ((argument == "--code" || argument == "-o") && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      if (argument == "-o") {
        parsed.output = value;
      } else {
        const auto code = NormalisedStudentCode(value);
        if (!code) throw UsageError("Érvénytelen hallgatói kód: " + value + " (hat betű vagy számjegy kell)");
        parsed.code = *code;
      }
    } else if (argument.empty() || argument[0] == '-') {
      throw UsageError("Ismeretlen argumentum: " + argument);
    } else {
      parsed.files.push_back(argument);
    }
  }
  return parsed;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  std::string tail = text.substr(text.size() - suffix.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == suffix;
}

void WriteOutput(const std::string& path, const std::string& text) {
  std::string detail;
  if (statfile::WriteFileAtomically(path, text, &detail) != StaError::kOk)
    throw std::runtime_error(path + ": nem írható" + (detail.empty() ? "" : " (" + detail + ")"));
}


int KeyCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out) {
  if (args.files.size() != 1 || !args.code.empty()) throw UsageError("A key parancs egy kódlistát vár.");
  std::ifstream in(args.files[0]);
  if (!in) throw UsageError(args.files[0] + ": a kódlista nem nyitható meg");
  std::vector<std::string> codes;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const auto code = NormalisedStudentCode(line);
    if (!code) throw UsageError(args.files[0] + ":" + std::to_string(number) + ": nem hallgatói kód: " + statfile::ShownText(line));
    codes.push_back(*code);
  }
  if (codes.empty()) throw UsageError(args.files[0] + ": a kódlista üres");

  std::vector<std::string> header{"kod"};
  for (int k = 0; k < 12; ++k) header.push_back("C" + std::to_string(k));
  std::vector<std::vector<std::string>> rows;
  bool maximum = true;
  for (const std::string& code : codes) {
    const ProgramState model = StudentModel(table, code);
    const Optimum optimum = TrueOptimum(model);
    maximum = optimum.maximum;
    if (header.size() == 13) {
      for (int i = 1; i <= model.FactorCount; ++i) header.push_back("opt_" + std::to_string(i));
      header.push_back("opt_y");
    }
    std::vector<std::string> row{code};
    for (const double c : model.Coefficients) row.push_back(FormatNumber(c));
    for (const double x : optimum.factors) row.push_back(FormatNumber(x));
    row.push_back(FormatNumber(optimum.y));
    rows.push_back(std::move(row));
  }

  const auto joined = [](const std::vector<std::string>& cells, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? separator : "") + cells[i];
    return text;
  };
  if (args.output.empty()) {
    out << "Megoldókulcs (" << (maximum ? "az optimum a maximum" : "az optimum a minimum") << ")\n";
    out << joined(header, "\t") << "\n";
    for (const auto& row : rows) out << joined(row, "\t") << "\n";
  } else if (EndsWith(args.output, ".csv")) {
    std::string text = joined(header, ",") + "\n";
    for (const auto& row : rows) text += joined(row, ",") + "\n";
    WriteOutput(args.output, text);
  } else if (EndsWith(args.output, ".html") || EndsWith(args.output, ".htm")) {
    std::string text =
        "<!DOCTYPE html>\n<html lang=\"hu\"><head><meta charset=\"utf-8\"><title>Megoldókulcs</title>\n"
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}td,th{border:1px solid #999;"
        "padding:2px 6px;text-align:right}</style></head><body>\n<h1>Megoldókulcs</h1>\n<p>Az optimum a zajmentes "
        "válasz " + std::string(maximum ? "maximuma" : "minimuma") +
        " a faktorok tartományán belül.</p>\n<table>\n<tr><th>" + joined(header, "</th><th>") + "</th></tr>\n";
    for (auto row : rows) {
      for (std::string& cell : row) cell = HtmlEscaped(cell);
      text += "<tr><td>" + joined(row, "</td><td>") + "</td></tr>\n";
    }
    text += "</table>\n</body></html>\n";
    WriteOutput(args.output, text);
  } else {
    throw UsageError("A kimenet .csv vagy .html fájl lehet: " + args.output);
  }
  return kConsistent;
}

int CheckCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out, std::ostream& err) {
  if (args.files.empty() || !args.output.empty()) throw UsageError("A check parancs fájlokat vár.");
  if (VariantsEnabled(table) && args.code.empty()) throw UsageError("Adja meg a hallgató kódját: --code KÓD");
  const ProgramState model = StudentModel(table, args.code);
  int status = kConsistent;
  for (const std::string& path : args.files) {
    const FileCheck check = CheckFile(model, path);
    (check.error.empty() ? out : err) << CheckMessage(path, check);
    if (!check.error.empty()) status = kBadInput;
    else if (!check.consistent && status == kConsistent) status = kInconsistent;
  }
  return status;
}

int GradeCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out) {
  if (args.files.size() != 1) throw UsageError("A grade parancs egy fájlt vár.");
  if (VariantsEnabled(table) && args.code.empty()) throw UsageError("Adja meg a hallgató kódját: --code KÓD");
  const ProgramState model = StudentModel(table, args.code);
  Measurements read;
  if (const std::string error = ReadMeasurements(model, args.files[0], read); !error.empty())
    throw UsageError(args.files[0] + ": " + error);
  std::string why;
  const std::optional<Grade> grade = GradeMeasurements(model, read.factors, read.results, why);
  if (!grade) throw UsageError(args.files[0] + ": " + why);
  const std::string page = GradePage(model, *grade, args.code, args.files[0]);
  if (args.output.empty()) out << page;
  else WriteOutput(args.output, page);
  return kConsistent;
}

}  // namespace

std::string Rounded(double value, int digits) {
  if (std::isnan(value)) return "–";
  if (value == 0 || !std::isfinite(value)) return FormatNumber(value);
  const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::abs(value)))));
  return FormatNumber(std::round(value * scale) / scale);
}

std::string HtmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '&': escaped += "&amp;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

double NaturalValue(const ProgramState& model, int factor, double coded) {
  return ScaleToCoded(coded, model.CodedLow[factor], model.CodedHigh[factor], model.FactorMin[factor],
                      model.FactorMax[factor]);
}

ProgramState StudentModel(const ConfigurationTable& table, const std::string& code) {
  ProgramState model;
  model.DecimalSeparator = DetectDecimalSeparator([](const std::string& text) { return text; });
  LoadModelConfiguration(model, table, model.DecimalSeparator, VariantsEnabled(table) ? code : std::string());
  return model;
}

Optimum TrueOptimum(const ProgramState& model) {
  const int a = model.TermFactorA, b = model.TermFactorB;
  const double s = model.ResponseSign > 0 ? 1.0 : (model.ResponseSign < 0 ? -1.0 : 0.0);
  const auto& C = model.Coefficients;
  // The curvature of y0 in (xA, xB): s · [[2 C0, C4], [C4, 2 C2]], or along xA = xB when one
  // factor plays both parts.
  Optimum best;
  if (a == b) {
    best.maximum = !(s * (C[0] + C[2] + C[4]) > 0);
  } else {
    const double haa = 2 * s * C[0], hbb = 2 * s * C[2], hab = s * C[4];
    const bool convex = haa > 0 && haa * hbb - hab * hab > 0;
    best.maximum = !convex;
  }
  const auto range = [&model](int i) {
    return std::pair{std::min(model.CodedLow[i], model.CodedHigh[i]), std::max(model.CodedLow[i], model.CodedHigh[i])};
  };
  const auto [aLo, aHi] = range(a);
  const auto [bLo, bHi] = range(b);
  std::vector<std::pair<double, double>> candidates;
  if (a == b) {
    candidates = {{aLo, aLo}, {aHi, aHi}};
    const double denominator = 2 * (C[0] + C[2] + C[4]);
    if (denominator != 0) {
      const double x = (2 * C[0] * C[1] + 2 * C[2] * C[3] + C[4] * (C[5] + C[6]) - C[7] - C[9]) / denominator;
      candidates.emplace_back(x, x);
    }
  } else {
    for (const double x : {aLo, aHi})
      for (const double y : {bLo, bHi}) candidates.emplace_back(x, y);
    // Stationary points on the edges and inside: ∂P/∂xA = 2 C0 (xA − C1) + C4 (xB − C6) + C7 and
    // ∂P/∂xB = 2 C2 (xB − C3) + C4 (xA − C5) + C9 vanish.
    const auto bAt = [&C](double x) { return C[3] - (C[4] * (x - C[5]) + C[9]) / (2 * C[2]); };
    const auto aAt = [&C](double y) { return C[1] - (C[4] * (y - C[6]) + C[7]) / (2 * C[0]); };
    if (C[2] != 0)
      for (const double x : {aLo, aHi}) candidates.emplace_back(x, bAt(x));
    if (C[0] != 0)
      for (const double y : {bLo, bHi}) candidates.emplace_back(aAt(y), y);
    const double det = 4 * C[0] * C[2] - C[4] * C[4];
    if (det != 0) {
      const double r1 = 2 * C[0] * C[1] + C[4] * C[6] - C[7], r2 = 2 * C[2] * C[3] + C[4] * C[5] - C[9];
      candidates.emplace_back((2 * C[2] * r1 - C[4] * r2) / det, (2 * C[0] * r2 - C[4] * r1) / det);
    }
  }
  bool found = false;
  std::pair<double, double> at{};
  for (const auto& [x, y] : candidates) {
    if (!(x >= aLo && x <= aHi && y >= bLo && y <= bHi)) continue;
    const double value = ResponseAtCoded(model, x, y);
    if (!found || (best.maximum ? value > best.y : value < best.y)) {
      found = true;
      best.y = value;
      at = {x, y};
    }
  }
  for (int i = 1; i <= model.FactorCount; ++i) best.factors.push_back(model.FactorValue[i]);
  best.factors[static_cast<std::size_t>(a - 1)] = NaturalValue(model, a, at.first);
  best.factors[static_cast<std::size_t>(b - 1)] = NaturalValue(model, b, at.second);
  return best;
}

FileCheck CheckMeasurements(const ProgramState& model, const std::vector<std::vector<double>>& factors,
                            const std::vector<double>& results) {
  FileCheck check;
  ProgramState at = model;
  double sumCentred = 0, sumSquares = 0;
  int impossible = 0;
  for (std::size_t row = 0; row < results.size(); ++row) {
    CheckedMeasurement m;
    m.caseNo = static_cast<std::int32_t>(row + 1);
    m.factors = factors[row];
    for (int i = 1; i <= model.FactorCount; ++i) at.FactorValue[i] = factors[row][static_cast<std::size_t>(i - 1)];
    m.y = results[row];
    m.y0 = NoiselessResponse(at);
    m.residual = m.y - m.y0;
    // Up to rounding, a genuine S lies in [0, 50]: allow for the last digits of y and y0.
    const double slack = 1e-6 + 1e-9 * std::sqrt(5.0) * (1 + std::abs(m.y) + std::abs(m.y0)) /
                                    std::max(std::abs(model.NoiseSigma), 1e-300);
    const std::optional<double> s = model.NoiseSigma == 0
                                        ? (std::abs(m.residual) <= 1e-9 * (1 + std::abs(m.y0)) ? std::optional(25.0)
                                                                                                 : std::nullopt)
                                        : SumOfDrawsFor(model, m.y0, m.y);
    const bool possible = s && *s >= -slack && *s <= kUniformsPerError + slack;
    m.sum = s ? *s : std::numeric_limits<double>::quiet_NaN();
    m.likelihood = possible ? TwoSidedTail(*s) : 0;
    if (!possible) ++impossible;
    if (s) {
      sumCentred += *s - kUniformsPerError / 2.0;
      sumSquares += (*s - kUniformsPerError / 2.0) * (*s - kUniformsPerError / 2.0);
    }
    check.measurements.push_back(std::move(m));
  }
  if (impossible > 0)
    check.reasons.push_back(std::to_string(impossible) +
                            " mérés hibája kívül esik a modell hibájának lehetséges tartományán");
  const int count = static_cast<int>(results.size());
  if (model.NoiseSigma != 0 && impossible == 0 && count > 0) {
    const CheckBounds bounds = BoundsFor(count, kFalseAlarm);
    const double mean = sumCentred / count, meanSquare = sumSquares / count;
    const double scale = std::abs(model.NoiseSigma) / std::sqrt(5.0);  // one unit of S on the error's scale
    if (std::abs(mean) > bounds.meanBound)
      check.reasons.push_back("a hibák átlaga (" + Rounded(mean * scale, 4) + ") túl messze van 0-tól (határ: ±" +
                              Rounded(bounds.meanBound * scale, 4) + ")");
    if (meanSquare > bounds.squaresHigh)
      check.reasons.push_back("a hibák szórása (" + Rounded(std::sqrt(meanSquare) * scale, 4) +
                              ") nagyobb, mint a modellé lehet (határ: " +
                              Rounded(std::sqrt(bounds.squaresHigh) * scale, 4) + ")");
    if (meanSquare < bounds.squaresLow)
      check.reasons.push_back("a hibák szórása (" + Rounded(std::sqrt(meanSquare) * scale, 4) +
                              ") kisebb, mint a modellé lehet (határ: " +
                              Rounded(std::sqrt(bounds.squaresLow) * scale, 4) + ")");
  }
  check.consistent = check.reasons.empty();
  return check;
}

FileCheck CheckFile(const ProgramState& model, const std::string& path) {
  Measurements read;
  if (std::string error = ReadMeasurements(model, path, read); !error.empty()) {
    FileCheck failed;
    failed.error = std::move(error);
    return failed;
  }
  FileCheck check = CheckMeasurements(model, read.factors, read.results);
  check.label = read.label;
  if (!model.StudentCode.empty() && !read.label.empty() && read.label.find(model.StudentCode) == std::string::npos) {
    check.reasons.push_back("a fájl címkéje szerint nem ennek a hallgatónak a programja készítette");
    check.consistent = false;
  }
  for (std::size_t i = 0; i < check.measurements.size(); ++i) check.measurements[i].caseNo = read.caseNos[i];
  return check;
}

int Run(const std::vector<std::string>& arguments, const ConfigurationTable& table, std::ostream& out,
        std::ostream& err) {
  try {
    const Arguments args = Parse(arguments);
    if (args.command == "key") return KeyCommand(args, table, out);
    if (args.command == "check") return CheckCommand(args, table, out, err);
    if (args.command == "grade") return GradeCommand(args, table, out);
    if (args.command == "-h" || args.command == "--help") {
      out << kUsage;
      return kConsistent;
    }
    throw UsageError("Ismeretlen parancs: " + args.command);
  } catch (const UsageError& error) {
    err << error.what() << "\n" << kUsage;
    return kBadInput;
  } catch (const std::exception& error) {
    err << "Hiba: " << error.what() << "\n";
    return kBadInput;
  }
}

}  // namespace meresszim::teacher
