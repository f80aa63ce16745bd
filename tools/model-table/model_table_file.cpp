/*
 * Reads a model table written as text into a ConfigurationTable and checks it, gathering every
 * problem as a "NAME:LINE: hiba: …" message and throwing them all at once as one ModelTableError.
 * ReadModelTable first parses the lines, keeping the line each key stands on. Only when that
 * syntax is clean does Checker apply the rules of a usable model to the table and those line
 * numbers, so each message points at a line to fix. Checker's messages come out in line order.
 */
#include "model_table_file.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include <QLocale>
#include <QString>

#include "model/decimal.h"

namespace meresszim {

namespace {

// Carriage return counts as blank, so a file with "\r\n" line ends reads the same as one with
// "\n".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string KeyText(std::uint16_t key) { return "a táblázat " + std::to_string(key) + ". kulcsa"; }

// "az 1.", "a 2.", "az 5.", "a 10.": the article goes with how the number is read aloud.
std::string Ordinal(int number) {
  // The article is "az" when the number read aloud starts with a vowel: a leading 5, or a leading
  // 1 with 1, 4, 7, … digits. For example, 1000 has four digits and 4 % 3 == 1, giving "az 1000.",
  // while 100 gives "a 100.".
  const std::string digits = std::to_string(number);
  const bool vowel = digits.front() == '5' || (digits.front() == '1' && digits.size() % 3 == 1);
  return (vowel ? "az " : "a ") + digits + ".";
}

// The rules of a usable model, checked with the program's own conversions of the texts.
class Checker final {
 public:
  // The file and the name are held by reference, so a Checker must not outlive them;
  // ReadModelTable uses it only as a temporary.
  Checker(const ModelTableFile& file, const std::string& name) : file_(file), name_(name) {
    // Decimal texts are read as the program reads them; the separator is the locale's.
    decimalSeparator_ = DetectDecimalSeparator([](const std::string& text) { return text; });
  }

  // The checks run in a fixed order, and the sort at the end puts the messages into the file's
  // line order.
  std::vector<std::string> Problems() {
    CheckPresent(kFactorCountKey, "a faktorok száma");
    // Empty both for a missing key, which CheckPresent has reported, and for unreadable text,
    // which WholeNumber reports, so each problem is reported once.
    const auto n = WholeNumber(kFactorCountKey);
    if (n && (*n < 1 || *n > kMaxFactors))
      Report(kFactorCountKey, "a faktorok száma (" + std::to_string(*n) + ") 1 és " +
                                  std::to_string(kMaxFactors) + " között lehet");
    // The factors' keys depend on n, so they are checked only for a usable n.
    if (n && *n >= 1 && *n <= kMaxFactors) {
      for (int i = 1; i <= *n; ++i) CheckFactor(i);
    }
    // C0 … C11 stand at twelve consecutive keys from kFirstCoefficientKey.
    for (int k = 0; k < 12; ++k)
      CheckPresent(static_cast<std::uint16_t>(kFirstCoefficientKey + k),
                   "a C" + std::to_string(k) + " együttható");
    CheckPresent(kNoiseSigmaKey, "NoiseSigma, a véletlen hiba szorzója");
    CheckPresent(kResponseSignKey, "ResponseSign");
    // Called only for the problem it reports when the text is not a whole number; the value itself
    // is not needed.
    WholeNumber(kResponseSignKey);
    for (const auto& [key, label] :
         {std::pair{kTermFactorAKey, "TermFactorA"}, std::pair{kTermFactorBKey, "TermFactorB"}}) {
      CheckPresent(key, label);
      const auto factor = WholeNumber(key);
      // A factor index is checked against n only when n could be read; otherwise only its own text
      // is checked.
      if (factor && n && (*factor < 1 || *factor > *n))
        Report(key, std::string(label) + " (" + std::to_string(*factor) + ") 1 és n = " + std::to_string(*n) +
                        " között lehet");
    }
    CheckPresent(kTransformKindKey, "TransformKind");
    const auto kind = WholeNumber(kTransformKindKey);
    if (kind && (*kind < 0 || *kind > 3))
      Report(kTransformKindKey, "TransformKind (" + std::to_string(*kind) + ") 0 és 3 között lehet");
    CheckPresent(kSeriesModeKey, "a sorozat mód kapcsolója");
    if (Has(kSeriesModeKey)) {
      try {
        // Only the exception matters here: unreadable on/off text becomes a reported problem.
        BooleanKey(file_.table, kSeriesModeKey);
      } catch (const RunTimeError& error) {
        Report(kSeriesModeKey, error.what());
      }
    }
    CheckVariantKeys();
    // Stable, so problems on the same line keep the order in which they were found.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> messages;
    for (const auto& problem : problems_) messages.push_back(problem.second);
    return messages;
  }

 private:
  bool Has(std::uint16_t key) const { return file_.lines.contains(key); }

  // at() throws for a key without a line; every caller of Report first makes sure the key is
  // present.
  int LineOf(std::uint16_t key) const { return file_.lines.at(key); }

  void Report(std::uint16_t key, const std::string& text) { ReportAt(LineOf(key), text); }

  void ReportAt(int line, const std::string& text) {
    problems_.emplace_back(line, name_ + ":" + std::to_string(line) + ": hiba: " + text);
  }

  // A missing key is reported at the line of the nearest key below it, where it belongs.
  void CheckPresent(std::uint16_t key, const std::string& meaning) {
    if (Has(key)) return;
    int line = 1;
    if (auto below = file_.lines.lower_bound(key); below != file_.lines.begin())
      line = std::prev(below)->second;
    ReportAt(line, "hiányzik " + KeyText(key) + " (" + meaning + ")");
  }

  // Returns the key's whole number, or empty when the key is absent or its text is not a whole
  // number; only the second case is reported here.
  std::optional<int> WholeNumber(std::uint16_t key) {
    if (!Has(key)) return std::nullopt;
    try {
      return WholeNumberKey(file_.table, key);
    } catch (const RunTimeError& error) {
      Report(key, error.what());
      return std::nullopt;
    }
  }

  // 300 … 311: half-widths, numbers not below 0; 998 and 996: on/off. 997 is the build's own.
  void CheckVariantKeys() {
    for (int k = 0; k < 12; ++k) {
      const auto key = static_cast<std::uint16_t>(kFirstHalfWidthKey + k);
      if (!Has(key)) continue;
      const std::string& text = file_.table.Text(key);
      const double width = DecimalKey(file_.table, key, decimalSeparator_);
      // IsDecimalNumber catches text that DecimalKey would still turn into a number, and !(width
      // >= 0.0) rejects NaN as well as negatives.
      if (!IsDecimalNumber(text) || !(width >= 0.0))
        Report(key, "a C" + std::to_string(k) + " együttható szórásának fele (" + text +
                        ") nem negatív szám kell legyen");
    }
    for (const std::uint16_t key : {kVariantsKey, kAskCodeEveryStartKey}) {
      if (!Has(key)) continue;
      try {
        BooleanKey(file_.table, key);
      } catch (const RunTimeError& error) {
        Report(key, error.what());
      }
    }
    // The compiler adds this key itself, so a table that already holds it is an error.
    if (Has(kVariantSecretKey))
      Report(kVariantSecretKey, KeyText(kVariantSecretKey) + " a fordítás saját kulcsa, a táblázatban nem állhat");
  }

  // A decimal text as the program reads it: "4,3", "-0.5", "2"; ParseDecimal reads anything else as 0.
  static bool IsDecimalNumber(const std::string& text) {
    std::string point = text;
    // Comma becomes a point, so both "4,3" and "4.3" pass the C locale's reading.
    std::replace(point.begin(), point.end(), ',', '.');
    bool ok = false;
    QLocale::c().toDouble(QString::fromStdString(point), &ok);
    return ok;
  }

  void CheckFactor(int i) {
    // Each factor has five consecutive keys: minimum, maximum, base value, coded low and coded
    // high. Each missing one is reported separately.
    const std::uint16_t first = FirstFactorKey(i);
    const char* meanings[] = {"minimuma", "maximuma", "alapértéke", "kódolt alsó értéke",
                              "kódolt felső értéke"};
    bool complete = true;
    for (int k = 0; k < 5; ++k) {
      const auto key = static_cast<std::uint16_t>(first + k);
      if (!Has(key)) complete = false;
      CheckPresent(key, Ordinal(i) + " faktor " + meanings[k]);
    }
    // The range checks read the factor only when all five of its keys are present.
    if (!complete) return;
    const double min = DecimalKey(file_.table, first, decimalSeparator_);
    const double max = DecimalKey(file_.table, static_cast<std::uint16_t>(first + 1), decimalSeparator_);
    const double value = DecimalKey(file_.table, static_cast<std::uint16_t>(first + 2), decimalSeparator_);
    const std::string factor = Ordinal(i) + " faktor ";
    // A maximum below the minimum is not reported on its own, but then no base value fits. With
    // min 10, max 5 and value 7, 10 <= 7 fails and the base value is reported as out of range.
    if (min == max) {
      Report(static_cast<std::uint16_t>(first + 1),
             factor + "minimuma és maximuma egyenlő (" + FormatNumber(min) + "), így nincs tartománya");
    } else if (!(min <= value && value <= max)) {
      Report(static_cast<std::uint16_t>(first + 2), factor + "alapértéke (" + FormatNumber(value) +
                                                        ") kívül esik a tartományán (" + FormatNumber(min) +
                                                        " … " + FormatNumber(max) + ")");
    }
  }

  const ModelTableFile& file_;
  const std::string& name_;
  std::string decimalSeparator_;
  std::vector<std::pair<int, std::string>> problems_;
};

}  // namespace

ModelTableFile ReadModelTable(std::istream& in, const std::string& name) {
  std::map<std::uint16_t, std::string> entries;
  ModelTableFile file;
  std::vector<std::string> problems;
  const auto problem = [&](int line, const std::string& text) {
    problems.push_back(name + ":" + std::to_string(line) + ": hiba: " + text);
  };

  std::string raw;
  // Line numbers count every line from 1, blank and comment lines included, so they match what an
  // editor shows.
  for (int line = 1; std::getline(in, raw); ++line) {
    // Everything from the first '#' on the line is dropped, even inside the text, before trimming.
    const std::string text = Trimmed(std::string_view(raw).substr(0, raw.find('#')));
    if (text.empty()) continue;
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0) {
      problem(line, "a sornak kulccsal (0 és 65535 közötti egész számmal) kell kezdődnie");
      continue;
    }
    // The key must be followed by a blank or by the end of the line, so "101x" is rejected. A bare
    // key then fails below with its text missing.
    if (digits < text.size() && !IsBlank(text[digits])) {
      problem(line, "a kulcs után szóköznek kell állnia, utána a szövegnek");
      continue;
    }
    // More than five digits cannot fit in 65535. Capping at the maximum spares stoul from
    // overflowing on a long digit run, and the check below then reports it: "123456" gives the
    // maximum and is rejected.
    const unsigned long key =
        digits > 5 ? std::numeric_limits<unsigned long>::max() : std::stoul(text.substr(0, digits));
    if (key > std::numeric_limits<std::uint16_t>::max()) {
      problem(line, "a kulcs (" + text.substr(0, digits) + ") 0 és 65535 között lehet");
      continue;
    }
    const auto entryKey = static_cast<std::uint16_t>(key);
    const std::string value = Trimmed(std::string_view(text).substr(digits));
    if (value.empty()) {
      problem(line, KeyText(entryKey) + " után hiányzik a szöveg");
      continue;
    }
    // A repeated key keeps its first entry, and the message names the line where it first
    // appeared.
    if (const auto earlier = file.lines.find(entryKey); earlier != file.lines.end()) {
      problem(line, KeyText(entryKey) + " már szerepelt " + Ordinal(earlier->second) + " sorban");
      continue;
    }
    entries[entryKey] = value;
    file.lines[entryKey] = line;
  }
  file.table = ConfigurationTable(std::move(entries));
  // The model's rules are checked only on a table whose lines all read cleanly, so syntax errors
  // are not mixed with rule problems caused by lines that were skipped.
  if (problems.empty()) problems = Checker(file, name).Problems();

  if (!problems.empty()) {
    std::string messages;
    for (const std::string& message : problems) messages += message + "\n";
    throw ModelTableError(messages);
  }
  return file;
}

}  // namespace meresszim
