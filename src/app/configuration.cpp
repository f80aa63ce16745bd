/*
 * Turns the compiled-in table of texts into a ProcessModel. Text throws a RunTimeError for a
 * missing key, and Find returns nothing instead. DecimalKey, WholeNumberKey and BooleanKey each
 * convert one text, and the Load steps write the results into the model. LoadFactorCount must run
 * first, since it creates the arrays that LoadFactor fills, and LoadStudentModel must follow
 * LoadCoefficients, whose values it replaces.
 */
#include "app/configuration.h"

#include <QLocale>
#include <QString>
#include <limits>

#include "model/decimal.h"

namespace meresszim {

namespace {

// Example: key 201 gives "a konfiguráció 201. kulcsa", the key's phrase inside every error message
// here.
std::string KeyName(std::uint16_t key) { return "a konfiguráció " + std::to_string(key) + ". kulcsa"; }

}  // namespace

const std::string& ConfigurationTable::Text(std::uint16_t key) const {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) throw RunTimeError("Hiányzik " + KeyName(key));
  return entry->second;
}

std::optional<std::string> ConfigurationTable::Find(std::uint16_t key) const {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return std::nullopt;
  // Returns a copy of the text, where Text returns a reference into the table.
  return entry->second;
}

ConfigurationTable ConfigurationTable::With(std::uint16_t key, std::string text) const {
  ConfigurationTable copy = *this;
  copy.entries_[key] = std::move(text);
  return copy;
}

double DecimalKey(const ConfigurationTable& table, std::uint16_t key, std::string_view decimalSeparator) {
  return ParseDecimal(table.Text(key), decimalSeparator);
}

std::int16_t WholeNumberKey(const ConfigurationTable& table, std::uint16_t key) {
  // The text is trimmed, read with the default QLocale, then range-checked, so "40000" is an
  // overflow error rather than a wrapped value.
  const QString text = QString::fromStdString(table.Text(key)).trimmed();
  bool ok = false;
  const qlonglong value = QLocale().toLongLong(text, &ok);
  if (!ok) throw RunTimeError("Típuseltérés: " + KeyName(key) + " nem egész szám");
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
    throw RunTimeError("Túlcsordulás: " + KeyName(key) + " kívül esik a −32768 … 32767 tartományon");
  return static_cast<std::int16_t>(value);
}

bool BooleanKey(const ConfigurationTable& table, std::uint16_t key) {
  const QString text = QString::fromStdString(table.Text(key)).trimmed();
  // Any other text must be a number in the default locale, and any non-zero value, such as "-1",
  // is true.
  if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double value = QLocale().toDouble(text, &ok);
  if (!ok) throw RunTimeError("Típuseltérés: " + KeyName(key) + " nem logikai érték");
  return value != 0.0;
}

void LoadFactorCount(ProcessModel& model, const ConfigurationTable& table) {
  model.FactorCount = WholeNumberKey(table, kFactorCountKey);
  // The limit keeps the last factor's keys, up to FirstFactorKey(19) + 4 = 95, below the first
  // coefficient key 100.
  if (model.FactorCount < 1 || model.FactorCount > kMaxFactors)
    throw RunTimeError("A faktorok száma (" + std::to_string(model.FactorCount) + ") kívül esik az 1 … 19 tartományon");
  for (FactorArray* array : {&model.FactorMin, &model.FactorMax, &model.CodedLow, &model.CodedHigh,
                             &model.FactorValue, &model.CodedValue})
    array->Create(model.FactorCount);
}

void LoadSeriesModeSwitch(ProcessModel& model, const ConfigurationTable& table) {
  model.SeriesModeEnabled = BooleanKey(table, kSeriesModeKey);
}

void LoadFactor(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator, int factor) {
  // Example from the shipped table: factor 2 starts at key 6, so keys 6 … 10 give minimum 210,
  // maximum 490, default value 250, coded low -2 and coded high 2.
  const auto key = FirstFactorKey(factor);
  model.FactorMin[factor] = DecimalKey(table, key, decimalSeparator);
  model.FactorMax[factor] = DecimalKey(table, key + 1, decimalSeparator);
  model.FactorValue[factor] = DecimalKey(table, key + 2, decimalSeparator);
  model.CodedLow[factor] = DecimalKey(table, key + 3, decimalSeparator);
  model.CodedHigh[factor] = DecimalKey(table, key + 4, decimalSeparator);
}

void LoadCoefficients(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator) {
  // The count comes from the model's array, and each key 100 + k must exist, so a table with fewer
  // coefficients fails at the first missing one.
  for (std::size_t k = 0; k < model.Coefficients.size(); ++k)
    model.Coefficients[k] = DecimalKey(table, static_cast<std::uint16_t>(kFirstCoefficientKey + k), decimalSeparator);
}

void LoadErrorSettings(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator) {
  model.ResponseSign = WholeNumberKey(table, kResponseSignKey);
  model.TermFactorA = WholeNumberKey(table, kTermFactorAKey);
  model.TermFactorB = WholeNumberKey(table, kTermFactorBKey);
  model.TransformKind = WholeNumberKey(table, kTransformKindKey);
  model.NoiseSigma = DecimalKey(table, kNoiseSigmaKey, decimalSeparator);
}

bool VariantsEnabled(const ConfigurationTable& table) {
  // An absent key means off; a present one must still be a valid boolean text, or BooleanKey
  // throws.
  return table.Find(kVariantsKey).has_value() && BooleanKey(table, kVariantsKey);
}

bool AsksCodeEveryStart(const ConfigurationTable& table) {
  return table.Find(kAskCodeEveryStartKey).has_value() && BooleanKey(table, kAskCodeEveryStartKey);
}

StudentVariants LoadStudentVariants(const ConfigurationTable& table, std::string_view decimalSeparator) {
  StudentVariants variants;
  variants.enabled = VariantsEnabled(table);
  if (!variants.enabled) return variants;
  for (std::size_t k = 0; k < variants.halfWidths.size(); ++k) {
    const auto key = static_cast<std::uint16_t>(kFirstHalfWidthKey + k);
    // An absent half-width leaves that element as StudentVariants set it.
    if (table.Find(key)) variants.halfWidths[k] = DecimalKey(table, key, decimalSeparator);
  }
  const std::string& secret = table.Text(kVariantSecretKey);
  // The secret must be exactly 32 characters: characters 0 … 15 and 16 … 31 are each read as one
  // hexadecimal half, and the loop stops at the first half that does not parse.
  bool ok = secret.size() == 32;
  for (std::size_t half = 0; ok && half < 2; ++half)
    variants.secret[half] = QString::fromStdString(secret.substr(16 * half, 16)).toULongLong(&ok, 16);
  if (!ok) throw RunTimeError("Típuseltérés: " + KeyName(kVariantSecretKey) + " nem kulcs");
  return variants;
}

void LoadStudentModel(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator,
                      const std::string& code) {
  const StudentVariants variants = LoadStudentVariants(table, decimalSeparator);
  if (!variants.enabled) return;
  if (code.empty()) throw RunTimeError("Hiányzik a hallgatói kód: ez a modell minden hallgatónak más");
  model.Coefficients = StudentCoefficients(model.Coefficients, variants, code);
  model.StudentCode = code;
  model.ProgramFingerprint = BuildFingerprint(variants.secret);
}

void LoadModelConfiguration(ProcessModel& model, const ConfigurationTable& table, std::string_view decimalSeparator,
                            const std::string& code) {
  // Same order as the start-up sequence in Main, which interleaves these steps with its window
  // work.
  LoadFactorCount(model, table);
  LoadSeriesModeSwitch(model, table);
  for (int i = 1; i <= model.FactorCount; ++i) LoadFactor(model, table, decimalSeparator, i);
  LoadCoefficients(model, table, decimalSeparator);
  LoadStudentModel(model, table, decimalSeparator, code);
  LoadErrorSettings(model, table, decimalSeparator);
}

}  // namespace meresszim
