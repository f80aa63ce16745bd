/*
 * The teacher's command-line tool. Run parses the arguments and sends them to one of five
 * commands: codes, key, check, grade or class. Each command first checks how many arguments it got
 * and which options, then reads its inputs and writes either to `out` or through WriteOutput to
 * one output file. A UsageError is printed with the usage text, any other exception as "Hiba:",
 * and both give kBadInput. The rest of the file holds helpers shared by the pages and reports:
 * rounding, HTML escaping, factor labels and loading a student's model.
 */
#include "teacher.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include "check.h"
#include "class_list.h"
#include "class_report.h"
#include "error_law.h"
#include "grade.h"
#include "key_page.h"
#include "model/decimal.h"
#include "model/simulation.h"
#include "model/student_variant.h"
#include "power.h"
#include "statfile/statfile_internal.h"

namespace meresszim::teacher {

namespace {

// Printed for -h/--help and after every usage error.
constexpr const char* kUsage =
    "Használat:\n"
    "  meresszim-teacher codes N [-o KÓDOK.txt]\n"
    "  meresszim-teacher codes NEVEK.txt [-o OSZTÁLY.csv]\n"
    "      N új hallgatói kód, vagy egy-egy kód a névsor minden nevéhez; a kódok jól olvashatók\n"
    "      (nincs bennük 0/O, 1/I/L), és a hozzájuk tartozó modellek jól elkülönülnek\n"
    "  meresszim-teacher key LISTA [-o FÁJL.csv|FÁJL.html]\n"
    "      a lista kódjainak optimuma és együtthatói: a megoldókulcs\n"
    "  meresszim-teacher check --code KÓD [--column NÉV] [--class LISTA] FÁJL...\n"
    "      megfelelnek-e a fájlok mérései a hallgató saját modelljének\n"
    "  meresszim-teacher grade --code KÓD [--column NÉV] [--force] FÁJL [-o FÁJL.html]\n"
    "      az ellenőrzés ítélete, és a mérésekre illesztett másodfokú modell optimuma a valódihoz\n"
    "      mérve; nem megfelelő fájlt csak --force mellett értékel\n"
    "  meresszim-teacher class LISTA MAPPA [-o OLDAL.html] [--csv JEGYEK.csv] [--column NÉV]\n"
    "      a mappa minden adatfájlja ellenőrizve és értékelve az osztály listája szerint\n"
    "A LISTA soronként egy kód, vagy nevek és kódok CSV-ben. A mérések az utolsó EREDMENY…\n"
    "oszlopból jönnek, --column NÉV mellett a megnevezettből.\n"
    "Kilépési kód: 0 minden fájl megfelel, 1 valamelyik nem, 2 hibás bemenet.\n";

// A separate type so that Run can add the usage text after these errors only.
class UsageError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Options that are left out stay empty or false. `files` collects the positional arguments that
// follow the command, in order.
struct Arguments {
  std::string command;
  std::string code;
  std::string output;
  std::string csv;
  std::string column;
  std::string classList;
  bool force = false;
  std::vector<std::string> files;
};

// The first argument is always the command. A value-taking option takes the next argument as it
// is, even one starting with '-', and when the same option is repeated the later value wins. Such
// an option in the last place is a missing value. Any other argument starting with '-', or an
// empty one, is refused.
Arguments Parse(const std::vector<std::string>& arguments) {
  Arguments parsed;
  if (arguments.empty()) throw UsageError("Hiányzik a parancs.");
  parsed.command = arguments[0];
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool takesValue = argument == "--code" || argument == "-o" || argument == "--csv" ||
                            argument == "--column" || argument == "--class";
    if (takesValue && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      if (argument == "-o") {
        parsed.output = value;
      } else if (argument == "--csv") {
        parsed.csv = value;
      } else if (argument == "--column") {
        parsed.column = value;
      } else if (argument == "--class") {
        parsed.classList = value;
      } else {
        // The code is stored normalised, so later comparisons with the codes in a list see the
        // same spelling.
        const auto code = NormalisedStudentCode(value);
        if (!code) throw UsageError("Érvénytelen hallgatói kód: " + value + " (hat betű vagy számjegy kell)");
        parsed.code = *code;
      }
    } else if (argument == "--force") {
      parsed.force = true;
    } else if (takesValue) {
      throw UsageError("Hiányzik az érték: " + argument);
    } else if (argument.empty() || argument[0] == '-') {
      throw UsageError("Ismeretlen argumentum: " + argument);
    } else {
      parsed.files.push_back(argument);
    }
  }
  return parsed;
}

// Only the text is lowered, so `suffix` must be given in lower case. For example, "Key.HTML"
// matches ".html".
bool EndsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  std::string tail = text.substr(text.size() - suffix.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == suffix;
}

// An output must never replace what the command reads.
void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs) {
  // An empty output means standard output, so there is nothing to compare.
  if (output.empty()) return;
  std::error_code error;
  for (const std::string& input : inputs) {
    // The error_code overload returns false when a path does not exist yet, so a new output file
    // passes this test.
    if (std::filesystem::equivalent(output, input, error))
      throw UsageError("A kimenet (" + output + ") a bemenet egyik fájlja; válasszon másik nevet.");
  }
  if (std::filesystem::exists(output, error) && !std::filesystem::is_regular_file(output, error))
    throw UsageError("A kimenet (" + output + ") nem közönséges fájl.");
}

void WriteOutput(const std::string& path, const std::string& text) {
  std::string detail;
  if (statfile::WriteFileAtomically(path, text, &detail) != StaError::kOk)
    throw std::runtime_error(path + ": nem írható" + (detail.empty() ? "" : " (" + detail + ")"));
}

std::vector<Student> ClassListOrFail(const std::string& path) {
  std::vector<Student> students;
  if (const std::string error = ReadClassList(path, students); !error.empty()) throw UsageError(error);
  return students;
}

// Its one positional argument is either a count or a path to a list of names, and a --code is
// refused.
int CodesCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out) {
  if (args.files.size() != 1 || !args.code.empty())
    throw UsageError("A codes parancs egy számot vagy egy névsort vár.");
  RefuseOutputOverInputs(args.output, args.files);
  // An existing output is refused even when the command itself wrote it, so codes that were handed
  // out earlier are never replaced.
  if (!args.output.empty() && std::filesystem::exists(args.output))
    throw UsageError(args.output +
                     " már létezik: a kódok nem íródnak felül (a régiekhez már modellek tartoznak).");
  const std::string& what = args.files[0];
  const bool isCount =
      !what.empty() && std::all_of(what.begin(), what.end(), [](unsigned char c) { return std::isdigit(c); });
  std::string text;
  if (isCount) {
    // More than five digits is mapped to an out-of-range count before std::stol runs, so a long
    // digit string is refused instead of overflowing. For example, "123456" becomes 100000 and
    // fails the 1–10 000 check.
    const long count = what.size() > 5 ? 100000 : std::stol(what);
    if (count < 1 || count > 10000) throw UsageError("A kódok száma 1 és 10 000 között lehet: " + what);
    for (const std::string& code : MakeCodes(table, static_cast<int>(count))) text += code + "\n";
  } else {
    // A list of names, one a line: each gets a code.
    std::error_code error;
    if (!std::filesystem::is_regular_file(what, error))
      throw UsageError(what + ": nem található névsor (közönséges fájl)");
    if (std::filesystem::file_size(what, error) > (1 << 20))
      throw UsageError(what + ": túl nagy egy névsornak");
    std::ifstream in(what, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Lines that hold only spaces or tabs are skipped and do not count as names.
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      // The output is ';'-separated, so a name containing a separator or a quote would move the
      // code into another column.
      if (line.find_first_of(";\t\"") != std::string::npos)
        throw UsageError(what + ":" + std::to_string(number) +
                         ": soronként egy nevet várok, elválasztójel nélkül");
      names.push_back(line);
    }
    if (names.empty()) throw UsageError(what + ": a névsor üres");
    // Codes are matched to names by their position in the list.
    const std::vector<std::string> codes = MakeCodes(table, static_cast<int>(names.size()));
    text = "nev;kod\n";
    for (std::size_t i = 0; i < names.size(); ++i) text += names[i] + ";" + codes[i] + "\n";
  }
  if (args.output.empty())
    out << text;
  else
    WriteOutput(args.output, text);
  return kConsistent;
}

int KeyCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out) {
  if (args.files.size() != 1 || !args.code.empty()) throw UsageError("A key parancs egy kódlistát vár.");
  RefuseOutputOverInputs(args.output, args.files);
  const std::vector<Student> students = ClassListOrFail(args.files[0]);
  // Without -o a plain table goes to `out`, otherwise the extension chooses CSV or HTML, and any
  // other extension is refused.
  if (args.output.empty())
    out << KeyTable(table, students);
  else if (EndsWith(args.output, ".csv"))
    WriteOutput(args.output, KeyCsv(table, students));
  else if (EndsWith(args.output, ".html") || EndsWith(args.output, ".htm"))
    WriteOutput(args.output, KeyPage(table, students));
  else
    throw UsageError("A kimenet .csv vagy .html fájl lehet: " + args.output);
  return kConsistent;
}

int CheckCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out,
                 std::ostream& err) {
  if (args.files.empty() || !args.output.empty()) throw UsageError("A check parancs fájlokat vár.");
  // Without variants every code gives the same model, so the code may then be left out.
  if (VariantsEnabled(table) && args.code.empty()) throw UsageError("Adja meg a hallgató kódját: --code KÓD");
  const ProcessModel model = StudentModel(table, args.code);
  const std::string fingerprint = TableFingerprint(table);
  std::vector<ProcessModel> classModels;
  if (!args.classList.empty())
    for (const Student& student : ClassListOrFail(args.classList))
      classModels.push_back(StudentModel(table, student.code));
  // Without a class list, 40 sampled models stand for the other students. With one, the class's
  // own models are used. Either way the student's own code is left out below.
  const std::vector<ProcessModel> others =
      args.classList.empty() ? SampleOfOtherModels(table, args.code, 40) : std::vector<ProcessModel>{};
  std::vector<const ProcessModel*> otherModels;
  // The pointers point into whichever vector was picked. Both vectors live until the function
  // returns.
  for (const ProcessModel& other : args.classList.empty() ? others : classModels)
    if (other.StudentCode != model.StudentCode) otherModels.push_back(&other);
  int status = kConsistent;
  for (const std::string& path : args.files) {
    Measurements read;
    FileCheck check;
    // A reading error, whether returned or thrown, is reported on `err`. The loop then goes on
    // with the next file, and the exit status becomes kBadInput.
    try {
      if (std::string error = ReadMeasurements(model, path, args.column, read); !error.empty())
        check.error = error;
      else
        check = CheckRead(model, read, fingerprint);
    } catch (const std::exception& error) {
      check = FileCheck{};
      check.error = error.what();
    }
    if (!check.error.empty()) {
      err << CheckMessage(path, check);
      status = kBadInput;
      continue;
    }
    out << CheckMessage(path, check);
    const double chance = OtherModelPassChance(model, otherModels, read.factors);
    if (std::isfinite(chance)) {
      // The chance is shown in whole percent. For example, 0.257 becomes 25.7, is rounded to 26,
      // and prints as "26".
      out << "  Egy másik hallgató modelljén mért, ugyanennyi mérésből álló fájl ezeken a pontokon "
          << Rounded(std::round(100 * chance), 3) << " % eséllyel menne át"
          << (args.classList.empty() ? "" : " (az osztály modelljeivel)") << ".\n";
      if (chance > 0.5) out << "  Ennyi mérésből nem dönthető el megbízhatóan, kinek a modelljén mértek.\n";
    }
    if (!classModels.empty()) {
      const ClassFit fit = FitAgainstClass(classModels, read.factors, read.results);
      std::string passes;
      for (const std::string& code : fit.passes) passes += (passes.empty() ? "" : ", ") + code;
      out << "  Az osztály modelljei közül ezeknek felel meg: " << (passes.empty() ? "egynek sem" : passes)
          << "\n";
      // Named only when it differs from the student's own code; an empty best is not printed.
      if (!fit.best.empty() && fit.best != model.StudentCode)
        out << "  Legjobban a(z) " << fit.best << " kód modelljéhez illik.\n";
    }
    // kBadInput is never lowered. kInconsistent replaces only kConsistent, so the worst result
    // across the files is returned.
    if (!check.consistent && status == kConsistent) status = kInconsistent;
  }
  return status;
}

int GradeCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out,
                 std::ostream& err) {
  if (args.files.size() != 1) throw UsageError("A grade parancs egy fájlt vár.");
  if (VariantsEnabled(table) && args.code.empty()) throw UsageError("Adja meg a hallgató kódját: --code KÓD");
  RefuseOutputOverInputs(args.output, args.files);
  const ProcessModel model = StudentModel(table, args.code);
  Measurements read;
  // Unlike check, a file that cannot be read stops the command.
  if (const std::string error = ReadMeasurements(model, args.files[0], args.column, read); !error.empty())
    throw UsageError(args.files[0] + ": " + error);
  const FileCheck check = CheckRead(model, read, TableFingerprint(table));
  // Without --force an inconsistent file gets only the check message. With it the page is still
  // made, and the exit code still reports kInconsistent.
  if (!check.consistent && !args.force) {
    err << CheckMessage(args.files[0], check)
        << "A fájl nem felel meg az ellenőrzésen, ezért nincs értékelés; --force mellett mégis készül.\n";
    return kInconsistent;
  }
  std::string why;
  const std::optional<Grade> grade = GradeMeasurements(model, read.factors, read.results, why);
  if (!grade) throw UsageError(args.files[0] + ": " + why);
  std::vector<ProcessModel> others = SampleOfOtherModels(table, args.code, 40);
  std::vector<const ProcessModel*> otherModels;
  for (const ProcessModel& other : others) otherModels.push_back(&other);
  const std::string box =
      VerdictBox(check, OtherModelPassChance(model, otherModels, read.factors), {}, read.results.size());
  const std::string page =
      GradePage(model, *grade, args.code, args.files[0], FactorNamesOf(table, model.FactorCount), box);
  if (args.output.empty())
    out << page;
  else
    WriteOutput(args.output, page);
  return check.consistent ? kConsistent : kInconsistent;
}

// Whether `path` holds a class page or grade book that this command wrote.
bool IsClassOutput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head.starts_with(kGradeBookHeader) || head.find(kClassPageTitle) != std::string::npos;
}

int ClassCommand(const Arguments& args, const ConfigurationTable& table, std::ostream& out,
                 std::ostream& err) {
  // The class command takes a list and a folder as its two positional arguments, and a --code is
  // refused.
  if (args.files.size() != 2 || !args.code.empty())
    throw UsageError("A class parancs egy listát és egy mappát vár.");
  const std::string& folder = args.files[1];
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) throw UsageError(folder + ": nem mappa");
  if (!args.output.empty() && !EndsWith(args.output, ".html") && !EndsWith(args.output, ".htm"))
    throw UsageError("Az oldal .html fájl lehet: " + args.output);
  if (!args.csv.empty() && !EndsWith(args.csv, ".csv"))
    throw UsageError("A jegyek fájlja .csv lehet: " + args.csv);
  const std::vector<Student> students = ClassListOrFail(args.files[0]);
  std::vector<std::string> outputs;
  for (const std::string& path : {args.output, args.csv})
    if (!path.empty()) outputs.push_back(path);
  // Earlier outputs in the folder are not handed-in files; an output over the list is refused.
  // An output in the folder may replace only what an earlier run wrote there; its earlier
  // outputs are not handed-in files.
  for (const std::string& output : outputs)
    if (std::filesystem::exists(output, error) && !IsClassOutput(output))
      throw UsageError("A kimenet (" + output +
                       ") már létezik, és nem ennek a parancsnak a kimenete; válasszon másik nevet.");
  const std::vector<std::string> files = DataFilesIn(folder, outputs);
  std::vector<std::string> inputs = files;
  inputs.push_back(args.files[0]);
  for (const std::string& output : outputs) RefuseOutputOverInputs(output, inputs);

  // Progress is passed on only when `err` is the real stderr and that stream is a terminal.
  const bool terminal = &err == &std::cerr && isatty(STDERR_FILENO);
  ClassReport report = CheckClass(table, students, files, args.column, terminal ? &err : nullptr);

  std::string pagesFolder;
  if (!args.output.empty()) {
    // Each file's page in a folder beside the class page, named after it.
    const std::filesystem::path page(args.output);
    // For example, "osztaly.html" gives "osztaly_fajlok", placed in the same folder as the page.
    pagesFolder = page.stem().string() + "_fajlok";
    const std::filesystem::path folderPath = page.parent_path() / pagesFolder;
    std::filesystem::create_directories(folderPath, error);
    if (error)
      throw std::runtime_error(folderPath.string() + ": a mappa nem hozható létre (" + error.message() + ")");
    for (ClassFile& file : report.files) {
      // Files with no code, or with a reading error, get no page of their own.
      if (file.code.empty() || !file.check.error.empty()) continue;
      std::string stem;
      // Every character except a letter, a digit or '-' becomes '_'. For example, "minta 1.csv"
      // becomes "minta_1_csv".
      for (const char c : file.name)
        stem += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
      // Stored relative to the class page, so that its links still work when both are moved
      // together.
      file.page = pagesFolder + "/" + file.code + "_" + stem + ".html";
      // The file pages are written first, because ClassPage reads each file.page that is set here.
      WriteOutput((page.parent_path() / file.page).string(), FilePage(report, file));
    }
    WriteOutput(args.output, ClassPage(report, pagesFolder));
  }
  if (!args.csv.empty()) WriteOutput(args.csv, GradeBookCsv(report));
  out << ClassSummary(report);
  int status = kConsistent;
  // Any file error gives kBadInput whatever came before it. A file with no code, or an
  // inconsistent one, gives kInconsistent only over kConsistent.
  for (const ClassFile& file : report.files) {
    if (!file.check.error.empty())
      status = kBadInput;
    else if ((file.code.empty() || !file.check.consistent) && status == kConsistent)
      status = kInconsistent;
  }
  return status;
}

}  // namespace

// Rounds to `digits` significant digits. For example, with 1234.5 and 3 digits, log10 gives 3.09,
// whose floor is 3, so the scale is 10^(3−1−3) = 0.1 and the result is 1230. Zero is returned
// before log10 runs, because log10(0) is minus infinity.
std::string Rounded(double value, int digits) {
  if (!std::isfinite(value)) return "–";
  if (value == 0) return FormatNumber(value);
  const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::abs(value)))));
  return FormatNumber(std::round(value * scale) / scale);
}

// Only the four characters below are replaced; every other byte is copied as it is.
std::string HtmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// `factor` indexes the model's per-factor arrays from 1.
double NaturalValue(const ProcessModel& model, int factor, double coded) {
  return ScaleToCoded(coded, model.CodedLow[factor], model.CodedHigh[factor], model.FactorMin[factor],
                      model.FactorMax[factor]);
}

// The code is passed on only when variants are enabled, so without them every code loads the same
// model.
ProcessModel StudentModel(const ConfigurationTable& table, const std::string& code) {
  ProcessModel model;
  LoadModelConfiguration(model, table, DetectDecimalSeparator([](const std::string& text) { return text; }),
                         VariantsEnabled(table) ? code : std::string());
  return model;
}

std::string RoundedTo(double value, double scale, int digits) {
  if (!std::isfinite(value)) return "–";
  // A scale that is zero, negative or NaN falls back to significant digits.
  if (!(scale > 0)) return Rounded(value, digits);
  // A fixed number of decimals, none finer than a thousandth of the scale: 182.3 °C on a range
  // of 100 °C, so that a column of them lines up.
  const int decimals = std::clamp(-static_cast<int>(std::floor(std::log10(scale / 1000))), 0, 12);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string result = text;
  // A value that rounds to zero would otherwise print as "-0.0".
  if (result.starts_with("-") && result.find_first_not_of("-0.") == std::string::npos)
    result.erase(0, 1);  // no "-0.0"
  return result;
}

std::string TableFingerprint(const ConfigurationTable& table) {
  // Without variants the fingerprint is the empty string.
  if (!VariantsEnabled(table)) return {};
  return BuildFingerprint(
      LoadStudentVariants(table, DetectDecimalSeparator([](const std::string& text) { return text; })).secret);
}

// `factor` counts from 1. A factor past the stored names is labelled "X" and its number. The unit
// is added in parentheses only when it is not empty: for example, "T" with "°C" gives "T (°C)".
std::string FactorNames::Label(int factor) const {
  const auto i = static_cast<std::size_t>(factor - 1);
  const std::string name = i < names.size() ? names[i] : "X" + std::to_string(factor);
  const std::string unit = i < units.size() ? units[i] : "";
  return unit.empty() ? name : name + " (" + unit + ")";
}

FactorNames FactorNamesOf(const ConfigurationTable& table, int factorCount) {
  FactorNames names;
  for (int i = 1; i <= factorCount; ++i) {
    // Factor i's name and unit sit at fixed keys offset by i. A missing name falls back to "X"+i,
    // a missing unit to no unit.
    names.names.push_back(
        table.Find(static_cast<std::uint16_t>(kFirstFactorNameKey + i)).value_or("X" + std::to_string(i)));
    names.units.push_back(table.Find(static_cast<std::uint16_t>(kFirstFactorUnitKey + i)).value_or(""));
  }
  return names;
}

// One stylesheet for every page. In print the page turns A4 landscape, and table rows, figures and
// verdict boxes are kept unbroken.
std::string PageStyle() {
  return "body{font-family:sans-serif;max-width:70em;margin:1em auto;padding:0 1em;color:#111}"
         "body.wide{max-width:none}"
         "table{border-collapse:collapse;margin:0.5em 0}td,th{border:1px solid #aaa;padding:3px "
         "8px;text-align:right;"
         "vertical-align:top}th{background:#eee;font-weight:600}td.text,th.text{text-align:left}"
         "td.code{font-family:monospace;font-size:1.1em;font-weight:bold}.minor{color:#666;font-size:0.9em}"
         "tr.fail td{background:#fdecea}tr.none td{background:#f4f4f4;color:#666}tr.first td{border-top:2px "
         "solid #666}"
         ".verdict{border:2px solid #888;padding:0.5em 1em;margin:0.5em 0 "
         "1em}.verdict.pass{border-color:#1a7f37;"
         "background:#eaf6ec}.verdict.fail,.verdict.error{border-color:#c62828;background:#fdecea}"
         ".verdict.other{border-color:#b26a00;background:#fff4e0}.pass{color:#1a7f37}.fail{color:#c62828}"
         "figure{display:inline-block;margin:0 1em 0 0}figure.picture svg{max-width:100%;height:auto}"
         "li.sub{list-style:circle;margin-left:2em}.note{color:#444;font-size:0.9em;max-width:60em}"
         "@media print{body{max-width:none;margin:0;font-size:10pt}a{color:inherit;text-decoration:none}"
         "tr,figure,.verdict{page-break-inside:avoid}th{background:#ddd!important;-webkit-print-color-adjust:"
         "exact;"
         "print-color-adjust:exact}tr.fail td{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
         "@page{size:A4 landscape;margin:12mm}}";
}

int Run(const std::vector<std::string>& arguments, const ConfigurationTable& table, std::ostream& out,
        std::ostream& err) {
  try {
    const Arguments args = Parse(arguments);
    if (args.command == "codes") return CodesCommand(args, table, out);
    if (args.command == "key") return KeyCommand(args, table, out);
    if (args.command == "check") return CheckCommand(args, table, out, err);
    if (args.command == "grade") return GradeCommand(args, table, out, err);
    if (args.command == "class") return ClassCommand(args, table, out, err);
    // Help is recognised only as the command itself, not after one.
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
