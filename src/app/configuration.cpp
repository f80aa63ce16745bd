#include "app/configuration.h"

#include <QLocale>
#include <QString>
#include <limits>

#include "model/decimal.h"

namespace meresszim {

namespace {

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
  return entry->second;
}

ConfigurationTable ConfigurationTable::With(std::uint16_t key, std::string text) const {
  ConfigurationTable copy = *this;
  copy.entries_[key] = std::move(text);
  return copy;
}

double DecimalKey(const ConfigurationTable& table, std::uint16_t key, const ProgramState& state) {
  return ParseDecimal(table.Text(key), state.DecimalSeparator);
}

std::int16_t WholeNumberKey(const ConfigurationTable& table, std::uint16_t key) {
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
  if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double value = QLocale().toDouble(text, &ok);
  if (!ok) throw RunTimeError("Típuseltérés: " + KeyName(key) + " nem logikai érték");
  return value != 0.0;
}

void LoadFactorCount(ProgramState& state, const ConfigurationTable& table) {
  state.FactorCount = WholeNumberKey(table, kFactorCountKey);
  if (state.FactorCount < 1 || state.FactorCount > kMaxFactors)
    throw RunTimeError("A faktorok száma (" + std::to_string(state.FactorCount) + ") kívül esik az 1 … 19 tartományon");
  for (FactorArray* array : {&state.FactorMin, &state.FactorMax, &state.CodedLow, &state.CodedHigh,
                             &state.FactorValue, &state.CodedValue})
    array->Create(state.FactorCount);
}

void LoadSeriesModeSwitch(ProgramState& state, const ConfigurationTable& table) {
  state.SeriesModeEnabled = BooleanKey(table, kSeriesModeKey);
}

void LoadFactor(ProgramState& state, const ConfigurationTable& table, int factor) {
  const auto key = FirstFactorKey(factor);
  state.FactorMin[factor] = DecimalKey(table, key, state);
  state.FactorMax[factor] = DecimalKey(table, key + 1, state);
  state.FactorValue[factor] = DecimalKey(table, key + 2, state);
  state.CodedLow[factor] = DecimalKey(table, key + 3, state);
  state.CodedHigh[factor] = DecimalKey(table, key + 4, state);
}

void LoadCoefficients(ProgramState& state, const ConfigurationTable& table) {
  for (std::size_t k = 0; k < state.Coefficients.size(); ++k)
    state.Coefficients[k] = DecimalKey(table, static_cast<std::uint16_t>(kFirstCoefficientKey + k), state);
}

void LoadErrorSettings(ProgramState& state, const ConfigurationTable& table) {
  state.ResponseSign = WholeNumberKey(table, kResponseSignKey);
  state.TermFactorA = WholeNumberKey(table, kTermFactorAKey);
  state.TermFactorB = WholeNumberKey(table, kTermFactorBKey);
  state.TransformKind = WholeNumberKey(table, kTransformKindKey);
  state.NoiseSigma = DecimalKey(table, kNoiseSigmaKey, state);
}

bool VariantsEnabled(const ConfigurationTable& table) {
  return table.Find(kVariantsKey).has_value() && BooleanKey(table, kVariantsKey);
}

StudentVariants LoadStudentVariants(const ConfigurationTable& table, const ProgramState& state) {
  StudentVariants variants;
  variants.enabled = VariantsEnabled(table);
  if (!variants.enabled) return variants;
  for (std::size_t k = 0; k < variants.halfWidths.size(); ++k) {
    const auto key = static_cast<std::uint16_t>(kFirstHalfWidthKey + k);
    if (table.Find(key)) variants.halfWidths[k] = DecimalKey(table, key, state);
  }
  const std::string& secret = table.Text(kVariantSecretKey);
  bool ok = secret.size() == 32;
  for (std::size_t half = 0; ok && half < 2; ++half)
    variants.secret[half] = QString::fromStdString(secret.substr(16 * half, 16)).toULongLong(&ok, 16);
  if (!ok) throw RunTimeError("Típuseltérés: " + KeyName(kVariantSecretKey) + " nem kulcs");
  return variants;
}

void LoadStudentModel(ProgramState& state, const ConfigurationTable& table, const std::string& code) {
  const StudentVariants variants = LoadStudentVariants(table, state);
  if (!variants.enabled) return;
  if (code.empty()) throw RunTimeError("Hiányzik a hallgatói kód: ez a modell minden hallgatónak más");
  state.Coefficients = StudentCoefficients(state.Coefficients, variants, code);
  state.StudentCode = code;
  state.ProgramFingerprint = BuildFingerprint(variants.secret);
}

void LoadModelConfiguration(ProgramState& state, const ConfigurationTable& table, const std::string& code) {
  LoadFactorCount(state, table);
  LoadSeriesModeSwitch(state, table);
  for (int i = 1; i <= state.FactorCount; ++i) LoadFactor(state, table, i);
  state.Slot.DataFileOpen = false;
  LoadCoefficients(state, table);
  LoadStudentModel(state, table, code);
  LoadErrorSettings(state, table);
}

}  // namespace meresszim
