// The model configuration: a table of short texts keyed by small whole numbers, compiled into
// the program, and the steps that read it into the program-wide state. The start-up sequence
// calls the steps one by one between its window work; headless callers load it all at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/process_model.h"
#include "model/student_variant.h"

namespace meresszim {

// The keys of the table. Factor i owns the five keys 5i−4 … 5i: minimum, maximum, default,
// coded low, coded high.
inline constexpr std::uint16_t kFactorCountKey = 0;
inline constexpr std::uint16_t kFirstCoefficientKey = 100;
inline constexpr std::uint16_t kNoiseSigmaKey = 200;
inline constexpr std::uint16_t kTermFactorAKey = 201;
inline constexpr std::uint16_t kTermFactorBKey = 202;
inline constexpr std::uint16_t kResponseSignKey = 203;
inline constexpr std::uint16_t kTransformKindKey = 204;
inline constexpr std::uint16_t kSeriesModeKey = 999;
// Per-student variants: 300 + k is the half-width of Ck's variation, 998 turns variants on, and
// 997 holds the build's secret (32 hexadecimal digits), which the model-table compiler draws.
// 996 asks the student's code at every start instead of once per account (shared lab accounts).
inline constexpr std::uint16_t kFirstHalfWidthKey = 300;
inline constexpr std::uint16_t kAskCodeEveryStartKey = 996;
inline constexpr std::uint16_t kVariantSecretKey = 997;
inline constexpr std::uint16_t kVariantsKey = 998;
inline constexpr int kMaxFactors = 19;  // the factor groups must end below the coefficients' keys
inline constexpr std::uint16_t FirstFactorKey(int factor) {
  return static_cast<std::uint16_t>(5 * factor - 4);
}

class ConfigurationTable final {
 public:
  ConfigurationTable(std::initializer_list<std::pair<const std::uint16_t, std::string>> entries)
      : entries_(entries) {}
  explicit ConfigurationTable(std::map<std::uint16_t, std::string> entries) : entries_(std::move(entries)) {}

  // The one look-up: the text of a key. A missing key is a RunTimeError.
  const std::string& Text(std::uint16_t key) const;
  // The same without the error, for the string table's other readers.
  std::optional<std::string> Find(std::uint16_t key) const;

  // A copy with one entry replaced or added (for other configurations than the shipped one).
  ConfigurationTable With(std::uint16_t key, std::string text) const;

  const std::map<std::uint16_t, std::string>& Entries() const { return entries_; }

 private:
  std::map<std::uint16_t, std::string> entries_;
};

// The table compiled into this program, decoded on the first call. It is built from a text file
// (data/model-table.txt unless MERESSZIM_MODEL_TABLE names another) by the model-table compiler,
// which stores it encoded; the executable links either that table or its variant that shows
// series mode (key 999 = "1").
const ConfigurationTable& ModelConfiguration();

// The three conversions of configuration texts.
double DecimalKey(const ConfigurationTable& table, std::uint16_t key, std::string_view decimalSeparator);
std::int16_t WholeNumberKey(const ConfigurationTable& table, std::uint16_t key);
bool BooleanKey(const ConfigurationTable& table, std::uint16_t key);

// Loading steps, in the order the start-up sequence calls them. Decimal texts are read with the
// user's decimal separator.
void LoadFactorCount(ProcessModel& model, const ConfigurationTable& table);  // creates the arrays
void LoadSeriesModeSwitch(ProcessModel& model, const ConfigurationTable& table);
void LoadFactor(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator, int factor);
void LoadCoefficients(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator);
void LoadErrorSettings(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator);

// Whether the table gives each student a model of their own (key 998; absent: no).
bool VariantsEnabled(const ConfigurationTable& table);
// Whether the student's code is asked at every start (key 996; absent: no, once per account).
bool AsksCodeEveryStart(const ConfigurationTable& table);
// The variants' settings; disabled when key 998 is absent or 0. Half-widths are decimal keys.
StudentVariants LoadStudentVariants(const ConfigurationTable& table, std::string_view decimalSeparator);
// After LoadCoefficients: the coefficients of the student with `code` (already normalised),
// and StudentCode. With variants off the code is ignored and nothing changes.
void LoadStudentModel(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator,
                      const std::string& code);

// All of the above, for a program without a window.
void LoadModelConfiguration(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator,
                            const std::string& code = {});

}  // namespace meresszim
