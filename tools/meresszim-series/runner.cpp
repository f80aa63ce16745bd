/*
 * Runs a design file through the series simulation from the command line. ParseOptions fills
 * Options, the student code is taken from --code or else the remembered one, and then the design
 * is opened, validated and run. Where the window would ask something (the column dialog, or
 * whether unkept content may be lost), the answer comes from the options; without one the command
 * refuses and lists what it found. UserMessage results pass through Report. Each phase draws its
 * progress through its own scoped ProgressLine, so the line is ended before later messages appear.
 */
#include "runner.h"

#include <charconv>
#include <ostream>

#include "model/decimal.h"
#include "model/student_variant.h"
#include "series/design_file.h"
#include "statfile/shown_text.h"
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

namespace meresszim {

namespace {

// Printed after every ParseOptions failure, including -h and --help.
constexpr const char* kUsage =
    "Használat: meresszim-series TERVFÁJL [--first-column N] [--code KÓD] [--drop-unkept]\n"
    "  A tervfájl minden kísérletét szimulálja, és az eredményeket az EREDMENY nevű új változóba\n"
    "  írja (ha a fájlban már van ilyen, az EREDMENY2, EREDMENY3, … közül az első szabadba).\n"
    "  --first-column N  az első faktoroszlop előtt álló változók száma (ha a fájlban a faktorokon\n"
    "                    kívül más változók is vannak).\n"
    "  --drop-unkept     akkor is futtat, ha a fájlban olyan adat van, amelyet a program nem tud\n"
    "                    visszaírni (SPSS-szerepek, egyéni attribútumok, többválaszos halmazok, …);\n"
    "                    ezek elvesznek. Enélkül a program ilyenkor nem ír a fájlba.\n";

struct Options {
  std::string design;
  // ParseOptions rejects negative values, so -1 cannot come from the command line.
  int firstColumn = -1;  // not given
  // Holds the result of NormalisedStudentCode, not the text as typed.
  std::string code;      // normalised; empty: not given
  bool dropUnkept = false;
};

// Returns false on an unknown argument, a bad value, a help request or a missing design. An option
// that expects a value but comes last falls to the unknown branch, so a trailing "--code" prints
// "Ismeretlen argumentum: --code". A repeated --first-column or --code keeps the last value.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::ostream& err) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--first-column" && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      // from_chars writes straight into options.firstColumn, and the whole value must be consumed:
      // "12x" fails the end check, and "-3" parses but fails the sign check.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.firstColumn);
      if (error != std::errc() || end != value.data() + value.size() || options.firstColumn < 0) {
        err << "Érvénytelen --first-column érték: " << value << "\n";
        return false;
      }
    } else if (argument == "--code" && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      const std::optional<std::string> code = NormalisedStudentCode(value);
      if (!code) {
        err << "Érvénytelen hallgatói kód: " << value << " (hat betű vagy számjegy kell)\n";
        return false;
      }
      options.code = *code;
    } else if (argument == "--drop-unkept") {
      options.dropUnkept = true;
    } else if (argument == "-h" || argument == "--help") {
      // Nothing is written here; the caller prints the usage.
      return false;
    } else if (!argument.empty() && argument[0] != '-' && options.design.empty()) {
      options.design = argument;
    } else {
      err << "Ismeretlen argumentum: " << argument << "\n";
      return false;
    }
  }
  // With no design given, the caller prints only the usage, with no specific message.
  return !options.design.empty();
}

// Draws "label: nn%" on one terminal line, redrawn only when the percentage changes.
class ProgressLine final {
 public:
  ProgressLine(std::ostream& err, const char* label, bool enabled) : err_(err), label_(label), enabled_(enabled) {}
  // Ends the line only if a percentage was drawn, so a disabled line leaves the output untouched.
  ~ProgressLine() {
    if (percent_ >= 0) err_ << "\n";
  }
  void operator()(std::int64_t done, std::int64_t total) {
    // Integer arithmetic truncates: 7 done of 30 gives 700 / 30 = 23.
    const int percent = static_cast<int>(100 * done / total);
    if (!enabled_ || percent == percent_) return;
    percent_ = percent;
    // The carriage return moves back to the start of the line, so each redraw overwrites the
    // previous percentage.
    err_ << "\r" << label_ << ": " << percent << "%" << std::flush;
  }

 private:
  std::ostream& err_;
  const char* label_;
  bool enabled_;
  // -1 means nothing has been drawn yet, which makes the first call draw even 0%.
  int percent_ = -1;
};

// How many of the last variables are results of earlier runs: EREDMENY, EREDMENY2, … .
int TrailingResultColumns(std::int32_t handle, std::int16_t variables) {
  int count = 0;
  // count is incremented only when the loop continues, so breaking at the first non-result name
  // leaves the exact count. For example, the names A, B, EREDMENY, EREDMENY2 give 2.
  for (std::int16_t v = variables; v >= 1; --v, ++count) {
    std::string name;
    StaGetVarFullName(handle, v, &name);
    const std::string base = kResultVariableName;
    // The name must begin with the result name, compared with StaSameVarName, and everything after
    // it must be digits. "EREDMENY" alone counts; "EREDMENYX" stops the count.
    const bool result = name.size() >= base.size() && StaSameVarName(name.substr(0, base.size()), base) &&
                        name.find_first_not_of("0123456789", base.size()) == std::string::npos;
    if (!result) break;
  }
  return count;
}

void Report(const std::optional<UserMessage>& message, std::ostream& stream) {
  if (!message) return;
  std::string text = message->text;
  std::erase(text, '\r');  // the window's CR LF line breaks
  // The message is printed as "title: text" on a single line.
  stream << message->title << ": " << text << "\n";
}

}  // namespace

int RunSeriesCommand(const std::vector<std::string>& arguments, const ConfigurationTable& table, std::ostream& out,
                     std::ostream& err, bool showProgress, const std::string& rememberedCode,
                     const std::string& registryProblem) {
  Options options;
  if (!ParseOptions(arguments, options, err)) {
    err << kUsage;
    return kRunnerUsage;
  }
  // Declared outside the try block so that the handler can close the slot.
  ProgramState state;
  try {
    // A code given with --code takes precedence over the remembered code.
    const std::string code = options.code.empty() ? rememberedCode : options.code;
    // The advice depends on registryProblem. When it is empty, the user is told to enter the code
    // once in the program; otherwise the damaged settings line is named.
    if (VariantsEnabled(table) && code.empty()) {
      err << "Ez a modell minden hallgatónak más, ezért hallgatói kód nélkül nem szimulálható. Adja meg a "
             "--code kapcsolóval"
          << (registryProblem.empty() ? ", vagy indítsa el egyszer a programot, és adja meg ott.\n"
                                      : ".\nA program által megjegyzett kód nem olvasható, mert a beállításfájl sérült: " +
                                            registryProblem + "\nJavítsa vagy törölje azt a sort, majd indítsa el a "
                                            "programot, és adja meg újra a kódot.\n");
      return kRunnerUsage;
    }
    state.DecimalSeparator = DetectDecimalSeparator([](const std::string& text) { return text; });
    LoadModelConfiguration(state, table, state.DecimalSeparator, code);

    // An open failure is reported through MessageFor and ends with kRunnerFailed.
    const OpenResult opened = OpenDesignFile(state.Slot, options.design, DecimalSeparatorChar(state.DecimalSeparator));
    if (opened.outcome != OpenOutcome::Opened) {
      Report(MessageFor(opened), err);
      return kRunnerFailed;
    }
    // Where the window shows the column dialog, the command line must say where the factors are.
    bool columnsRejected = false;
    // Stands in for the column dialog. last = variables - FactorCount is the highest allowed first
    // factor column: with 6 variables and 4 factors, --first-column 0 to 2 is accepted and 3 is
    // refused.
    const auto chooseColumns = [&]() -> std::int16_t {
      const std::int16_t variables = StaGetNVars(state.Slot.DataFileHandle);
      const int last = variables - state.FactorCount;
      if (options.firstColumn >= 0 && options.firstColumn <= last)
        return static_cast<std::int16_t>(options.firstColumn);
      // A design run before: the factors, then only result columns, which are not factors.
      if (options.firstColumn < 0 && TrailingResultColumns(state.Slot.DataFileHandle, variables) == last) return 0;
      columnsRejected = true;
      if (options.firstColumn < 0)
        err << "A fájl változóinak száma (" << variables << ") eltér a faktorok számától (" << state.FactorCount
            << "). Adja meg a --first-column kapcsolóval, hány változó áll az első faktoroszlop előtt.\n";
      else
        err << "A --first-column értéke 0 és " << last << " között lehet; a faktoroknak egymás utáni oszlopokban kell "
               "következniük.\n";
      err << "A fájl változói:\n";
      const bool wholeNames = ShowsWholeNames(state.Slot.DataFilePath);
      for (const std::string& entry : ColumnListEntries(state.Slot.DataFileHandle, wholeNames))
        err << "  " << statfile::ShownText(entry) << "\n";
      return kColumnDialogCancelled;
    };

    DesignLoadResult loaded;
    {
      // The scope ends the progress line before any message from validation is printed.
      ProgressLine progress(err, "Beolvasás", showProgress);
      loaded =
          ValidateDesignFile(state, FactorColumnsToChoose(state) ? chooseColumns() : 0, std::ref(progress));
    }
    if (loaded.outcome != DesignLoadOutcome::Loaded) {
      Report(MessageFor(loaded), err);
      const bool cancelled = loaded.outcome == DesignLoadOutcome::ColumnsCancelled;
      if (cancelled && !columnsRejected) err << "A beolvasás megszakadt.\n";
      return cancelled ? kRunnerUsage : kRunnerFailed;
    }
    // A positive --first-column that validation did not use is refused rather than silently
    // ignored. The slot is closed because the file is already open.
    if (options.firstColumn > 0 && state.FirstFactorColumn != options.firstColumn) {
      err << "A fájl pontosan a faktorokat tartalmazza, a --first-column értéke csak 0 lehet.\n";
      CloseSlot(state.Slot);
      return kRunnerUsage;
    }
    // Report prints nothing when a successful load has no message.
    Report(MessageFor(loaded), err);
    // Where the window asks, the command line must have been told.
    if (UnkeptContentQuestion(state)) {
      if (!options.dropUnkept) {
        std::vector<StaUnkeptContent> unkept;
        StaGetUnkeptContent(state.Slot.DataFileHandle, &unkept);
        std::string list = UnkeptContentList(unkept);
        // Removes the CR of the window's CR LF line breaks, as Report does.
        std::erase(list, '\r');
        err << "A fájl olyan adatokat is tartalmaz, amelyeket a program nem tud visszaírni:" << list
            << "\nA fájl változatlan maradt. Ha ezek elveszhetnek, futtassa a --drop-unkept kapcsolóval.\n";
        CloseSlot(state.Slot);
        return kRunnerFailed;
      }
      AcceptUnkeptLoss(state);
    }

    SeriesRunResult ran;
    {
      ProgressLine progress(err, "Szimuláció", showProgress);
      ran = RunSeries(state, std::ref(progress));
    }
    const bool finished = ran.outcome == SeriesRunOutcome::Finished;
    // Only a finished run's message goes to out; every other outcome is reported on err.
    Report(MessageFor(ran), finished ? out : err);
    return finished ? kRunnerSuccess : kRunnerFailed;
  } catch (const std::exception& error) {
    // Any exception closes the slot and exits with kRunnerRunTimeError (3).
    CloseSlot(state.Slot);
    err << "Futási hiba: " << error.what() << "\n";
    return kRunnerRunTimeError;
  }
}

}  // namespace meresszim
