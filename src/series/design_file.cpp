#include "series/design_file.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/decimal.h"
#include "model/simulation.h"
#include "openfile/open_file.h"
#include "statfile/statfile.h"

namespace meresszim {

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string VariableName(std::int32_t handle, std::int16_t variable) {
  std::array<char, 10> buffer{};
  StaGetVarName(handle, variable, buffer.data());
  return Trimmed(CStringToText(buffer.data(), buffer.size()));
}

}  // namespace

std::string CStringToText(const char* buffer, std::size_t size) {
  return std::string(buffer, std::find(buffer, buffer + size, '\0'));
}

std::vector<std::string> ColumnListEntries(std::int32_t handle) {
  std::vector<std::string> entries;
  std::array<char, 10> buffer{};  // one buffer for all names, never cleared between them
  const std::int16_t count = StaGetNVars(handle);
  for (int i = 1; i <= count; ++i) {
    StaGetVarName(handle, static_cast<std::int16_t>(i), buffer.data());
    entries.push_back(std::to_string(i) + " - " + Trimmed(CStringToText(buffer.data(), buffer.size())));
  }
  return entries;
}

std::optional<std::int16_t> FactorBlockStart(const std::vector<bool>& selected, int factorCount,
                                             UserMessage& problem) {
  const auto count = std::count(selected.begin(), selected.end(), true);
  if (count != factorCount) {
    problem = {"Kijelölési hiba", "A kijelölt oszlopok számának meg kell egyeznie a faktorok számával.",
               MessageIcon::Exclamation};
    return std::nullopt;
  }
  const int n = static_cast<int>(selected.size());
  for (int i = 0; i <= n - factorCount; ++i) {
    if (std::all_of(selected.begin() + i, selected.begin() + i + factorCount, [](bool s) { return s; }))
      return static_cast<std::int16_t>(i);
  }
  problem = {"Kijelölési hiba", "A kijelölt oszlopoknak egymás után, megszakítás nélkül kell következniük.",
             MessageIcon::Exclamation};
  return std::nullopt;
}

bool FactorColumnsToChoose(const ProgramState& state) {
  return StaGetNVars(state.Slot.DataFileHandle) != state.FactorCount;
}

DesignLoadResult ValidateDesignFile(ProgramState& state, std::int16_t firstFactorColumn,
                                    const ProgressCallback& progress) {
  state.FirstFactorColumn = firstFactorColumn;
  if (state.FirstFactorColumn == kColumnDialogCancelled) {
    CloseSlot(state.Slot);
    return {DesignLoadOutcome::ColumnsCancelled, std::nullopt, {}};
  }
  const std::int32_t cases = StaGetNCases(state.Slot.DataFileHandle);

  // A design made in a spreadsheet may carry text columns; a factor cannot be one.
  for (int j = 1; j <= state.FactorCount && cases > 0; ++j) {
    const auto column = static_cast<std::int16_t>(state.FirstFactorColumn + j);
    double value = 0.0;
    if (StaGetData(state.Slot.DataFileHandle, column, 1, &value) == static_cast<StaStatus>(StaError::kTextVariable)) {
      const std::string name = VariableName(state.Slot.DataFileHandle, column);
      CloseSlot(state.Slot);
      return {DesignLoadOutcome::OpenFailed, std::nullopt,
              "Ok: a(z) „" + name + "” oszlop (" + std::to_string(j) +
                  ". faktor) szöveget tartalmaz, nem számokat."};
    }
  }

  const std::int64_t total = std::int64_t{state.FactorCount} * std::max(cases, 0);
  std::int64_t accepted = 0;
  for (std::int32_t i = 1; i <= cases; ++i) {
    for (int j = 1; j <= state.FactorCount; ++j) {
      const auto column = static_cast<std::int16_t>(state.FirstFactorColumn + j);
      double value = 0.0;
      StaGetData(state.Slot.DataFileHandle, column, i, &value);
      // A missing value is NaN and fails both comparisons.
      if (!(state.FactorMin[j] <= value && value <= state.FactorMax[j])) {
        OutOfRangeValue where{
            i, j, VariableName(state.Slot.DataFileHandle, column), value, state.FactorMin[j], state.FactorMax[j]};
        CloseSlot(state.Slot);
        return {DesignLoadOutcome::ValueOutOfRange, std::move(where), {}};
      }
      ++accepted;
      if (progress) progress(accepted, total);
    }
  }
  state.Slot.DataFileOpen = true;
  return {DesignLoadOutcome::Loaded, std::nullopt, {}};
}

SeriesRunOutcome RunSeries(ProgramState& state, const ProgressCallback& progress) {
  // Only a loaded design file is run; a result file in the slot is never extended from here.
  if (!state.Slot.DataFileOpen || state.Slot.DataFileKind != OpenFileKind::DesignFile)
    return SeriesRunOutcome::NoDesignFile;
  const std::int32_t handle = state.Slot.DataFileHandle;
  const std::int32_t cases = StaGetNCases(handle);
  const std::int16_t variables = StaGetNVars(handle);
  const auto result = static_cast<std::int16_t>(variables + 1);

  // The whole run is one change: the file gets "EREDMENY" with every value, or stays as it was.
  SeriesRunOutcome outcome = SeriesRunOutcome::Finished;
  if (StaBeginChange(handle) != 0 || StaAddVars(handle, variables, 1) != 0 ||
      StaSetVarName(handle, result, kResultVariableName) != 0) {
    outcome = SeriesRunOutcome::WriteFailed;
  } else {
    double value = 0.0;  // a value the library does not deliver keeps the previous one
    for (std::int32_t i = 1; i <= cases; ++i) {
      for (int j = 1; j <= state.FactorCount; ++j) {
        StaGetData(handle, static_cast<std::int16_t>(state.FirstFactorColumn + j), i, &value);
        state.FactorValue[j] = value;
      }
      if (MeasureNonZero(state) == 0.0) {
        outcome = SeriesRunOutcome::ZeroResults;
        break;
      }
      if (StaSetData(handle, result, i, state.LastResult) != 0) {
        outcome = SeriesRunOutcome::WriteFailed;
        break;
      }
      if (progress) progress(i, cases);
    }
  }
  if (outcome == SeriesRunOutcome::Finished && StaCommitChange(handle) != 0) outcome = SeriesRunOutcome::WriteFailed;
  if (outcome != SeriesRunOutcome::Finished) StaRollbackChange(handle);
  CloseSlot(state.Slot);
  return outcome;
}

std::optional<UserMessage> MessageFor(const DesignLoadResult& result) {
  switch (result.outcome) {
    case DesignLoadOutcome::OpenFailed:
      return FileOpenFailedMessage(result.openFailure);
    case DesignLoadOutcome::ColumnsCancelled:
      return std::nullopt;
    case DesignLoadOutcome::Loaded:
      return UserMessage{"Fájl megnyitása", "A fájl beolvasása sikeresen befejeződött!", MessageIcon::Information};
    case DesignLoadOutcome::ValueOutOfRange:
      break;
  }
  UserMessage message{"Hibás adat", "A faktorok értékeinek az értelmezési tartományon belül kell lenniük!",
                      MessageIcon::Exclamation};
  if (!result.outOfRange) return message;
  const OutOfRangeValue& where = *result.outOfRange;
  const std::string name = where.variableName.empty() ? "(név nélküli)" : where.variableName;
  message.text += "\r\n\r\nKísérlet (eset): " + std::to_string(where.caseNumber) + "\r\nVáltozó: " + name +
                  " (faktor: x" + std::to_string(where.factor) + ")" + "\r\nÉrték: " +
                  (std::isnan(where.value) ? std::string("hiányzik") : FormatNumber(where.value)) +
                  "\r\nÉrtelmezési tartomány: " + FormatNumber(where.min) + " – " + FormatNumber(where.max);
  return message;
}

std::optional<UserMessage> MessageFor(SeriesRunOutcome outcome) {
  switch (outcome) {
    case SeriesRunOutcome::NoDesignFile:
      return std::nullopt;
    case SeriesRunOutcome::Finished:
      return UserMessage{"Mérések szimulációja", "Az eredmények szimulációja sikeresen befejeződött!",
                         MessageIcon::Information};
    case SeriesRunOutcome::WriteFailed:
      return UserMessage{"Fájlkezelési hiba",
                         "Az eredmények fájlba írása NEM sikerült, a fájl változatlan maradt!\r\n\r\n"
                         "Ellenőrizze, hogy a fájl írható-e, és van-e elég hely a lemezen.",
                         MessageIcon::Exclamation};
    case SeriesRunOutcome::ZeroResults:
      return ZeroResultsMessage();
  }
  return std::nullopt;
}

}  // namespace meresszim
