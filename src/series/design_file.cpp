/*
 * Loads and runs a design file kept open in the program's slot. The factor columns are located
 * through the column list and FactorBlockStart, ValidateDesignFile checks every factor value and
 * leaves the file open as a design, and RunSeries simulates each case into a freshly named result
 * variable. The steps share ProgramState: FirstFactorColumn, set at validation, is read again by
 * the run, and Slot.DataFileOpen, set only after a successful validation, is what lets RunSeries
 * go ahead. Validation closes the slot on each failure, and RunSeries closes it on every path past
 * its design check. The MessageFor overloads turn the outcomes into the user's messages, adding
 * the library's failure cause where one was recorded.
 */
#include "series/design_file.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/decimal.h"
#include "model/simulation.h"
#include "openfile/open_file.h"
#include "openfile/result_file.h"
#include "statfile/shown_text.h"
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

namespace meresszim {

namespace {

// Removes only leading and trailing spaces, not tabs, so "  X1  " becomes "X1". A name made of
// nothing but spaces becomes empty, because find_first_not_of finds no position.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A name through the 10-byte buffer, which is not cleared between calls, or whole.
std::string VariableName(std::int32_t handle, std::int16_t variable, bool wholeName, std::array<char, 10>& buffer) {
  std::string name;
  // The short buffer is read when whole names are not wanted or when the full name cannot be
  // fetched (a nonzero status).
  if (!wholeName || StaGetVarFullName(handle, variable, &name) != 0) {
    StaGetVarName(handle, variable, buffer.data());
    // CStringToText bounds the read to the buffer's size, so a name that fills all ten bytes
    // without a NUL is still taken up to the tenth byte.
    name = CStringToText(buffer.data(), buffer.size());
  }
  return Trimmed(name);
}

// A fresh zero-filled buffer for each call, so a name shown in an error message carries no bytes
// left from an earlier, longer name.
std::string VariableName(std::int32_t handle, std::int16_t variable, bool wholeName) {
  std::array<char, 10> buffer{};
  return VariableName(handle, variable, wholeName, buffer);
}

// "EREDMENY" when no variable of the file bears it, otherwise the first free one of "EREDMENY2",
// "EREDMENY3", …: statistics packages refuse or rename a second variable of one name.
std::string FreeResultName(std::int32_t handle, std::int16_t variables) {
  // Sized from the variable count clamped at zero, so a negative count gives an empty list.
  // names[v - 1] holds variable v, because the library numbers variables from 1.
  std::vector<std::string> names(static_cast<std::size_t>(std::max<std::int16_t>(variables, 0)));
  for (std::int16_t v = 1; v <= variables; ++v) StaGetVarFullName(handle, v, &names[static_cast<std::size_t>(v - 1)]);
  const auto taken = [&](const std::string& candidate) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return StaSameVarName(name, candidate); });
  };
  std::string candidate = kResultVariableName;
  // Example: with "EREDMENY" and "EREDMENY2" both taken, n = 2 is tried and found taken, then n =
  // 3 gives "EREDMENY3". Every comparison goes through StaSameVarName, not through ==.
  for (int n = 2; taken(candidate); ++n) candidate = kResultVariableName + std::to_string(n);
  return candidate;
}

}  // namespace

// Stops at the first NUL or, when there is none within `size` bytes, at the buffer's end. A
// 10-byte buffer holding "ABCDEFGHIJ" with no terminator yields all ten letters.
std::string CStringToText(const char* buffer, std::size_t size) {
  return std::string(buffer, std::find(buffer, buffer + size, '\0'));
}

bool ShowsWholeNames(const std::string& path) {
  return StaIsExchangeFile(path);
}

std::vector<std::string> ColumnListEntries(std::int32_t handle, bool wholeNames) {
  std::vector<std::string> entries;
  std::array<char, 10> buffer{};  // one buffer for all names, never cleared between them
  const std::int16_t count = StaGetNVars(handle);
  // Entries are numbered from 1 to match the library's variable numbers, so entry k of the list is
  // variable k.
  for (int i = 1; i <= count; ++i)
    entries.push_back(std::to_string(i) + " - " +
                      VariableName(handle, static_cast<std::int16_t>(i), wholeNames, buffer));
  return entries;
}

std::optional<std::int16_t> FactorBlockStart(const std::vector<bool>& selected, int factorCount,
                                             UserMessage& problem) {
  // The count is checked first, so a selection of the wrong size gets its own message before
  // contiguity is looked at.
  const auto count = std::count(selected.begin(), selected.end(), true);
  if (count != factorCount) {
    problem = {"Kijelölési hiba", "A kijelölt oszlopok számának meg kell egyeznie a faktorok számával.",
               MessageIcon::Exclamation};
    return std::nullopt;
  }
  const int n = static_cast<int>(selected.size());
  // Slides a window of factorCount entries from the left. For {false, true, true, false} with 2
  // factors, window 0 fails and window 1 matches, so 1 is returned: the number of variables before
  // the factors. ValidateDesignFile then reads columns 1+1 and 1+2. With the right count but a
  // gap, such as {true, false, true}, no window matches and the second message is set.
  for (int i = 0; i <= n - factorCount; ++i) {
    if (std::all_of(selected.begin() + i, selected.begin() + i + factorCount, [](bool s) { return s; }))
      return static_cast<std::int16_t>(i);
  }
  problem = {"Kijelölési hiba", "A kijelölt oszlopoknak egymás után, megszakítás nélkül kell következniük.",
             MessageIcon::Exclamation};
  return std::nullopt;
}

bool FactorColumnsToChoose(const ProgramState& state) {
  // Equal counts mean every variable is a factor, so no dialog is needed. Any extra column, such
  // as a run-order column, makes the caller ask.
  return StaGetNVars(state.Slot.DataFileHandle) != state.FactorCount;
}

std::string DesignSheetNote(std::int32_t handle) {
  std::string sheet;
  // A failed query and an empty sheet name both give an empty note, which MessageFor leaves out of
  // the load message.
  if (StaGetSheetName(handle, &sheet) != 0 || sheet.empty()) return {};
  // Only the first worksheet is read: a student whose plan is on another one must be told.
  return "A tervet a munkafüzet első munkalapjáról („" + statfile::ShownText(sheet) + "”) olvasta be a program.";
}

DesignLoadResult ValidateDesignFile(ProgramState& state, std::int16_t firstFactorColumn,
                                    const ProgressCallback& progress) {
  // Stored first, because it is the offset that the checks below and RunSeries add each factor
  // number j to.
  state.FirstFactorColumn = firstFactorColumn;
  if (state.FirstFactorColumn == kColumnDialogCancelled) {
    // The opened file is closed on every return except success, so a rejected design never stays
    // in the slot.
    CloseSlot(state.Slot);
    return {DesignLoadOutcome::ColumnsCancelled, std::nullopt, {}, {}};
  }
  const std::int32_t cases = StaGetNCases(state.Slot.DataFileHandle);
  const bool wholeNames = ShowsWholeNames(state.Slot.DataFilePath);

  // A design made in a spreadsheet may carry text columns; a factor cannot be one.
  for (int j = 1; j <= state.FactorCount && cases > 0; ++j) {
    const auto column = static_cast<std::int16_t>(state.FirstFactorColumn + j);
    double value = 0.0;
    // Only the library's text-variable status stops the load here; any other status falls through
    // to the range check below.
    if (StaGetData(state.Slot.DataFileHandle, column, 1, &value) == static_cast<StaStatus>(StaError::kTextVariable)) {
      const std::string name = VariableName(state.Slot.DataFileHandle, column, wholeNames);
      CloseSlot(state.Slot);
      return {DesignLoadOutcome::OpenFailed, std::nullopt,
              "Ok: a(z) „" + statfile::ShownText(name) + "” oszlop (" + std::to_string(j) +
                  ". faktor) szöveget tartalmaz, nem számokat.",
              {}};
    }
  }

  // Counted in 64 bits, with cases clamped at zero. For example, 3 factors over 8 cases give a
  // total of 24 steps, and a product of two large counts cannot overflow int.
  const std::int64_t total = std::int64_t{state.FactorCount} * std::max(cases, 0);
  std::int64_t accepted = 0;
  for (std::int32_t i = 1; i <= cases; ++i) {
    for (int j = 1; j <= state.FactorCount; ++j) {
      const auto column = static_cast<std::int16_t>(state.FirstFactorColumn + j);
      double value = 0.0;
      StaGetData(state.Slot.DataFileHandle, column, i, &value);
      // Values are checked case by case and factor by factor. The first value outside its range
      // ends the load, and later values are not read.
      if (!InFactorRange(state, j, value)) {
        // FactorMin and FactorMax are indexed by factor number from 1, as j runs.
        OutOfRangeValue where{i,
                              j,
                              VariableName(state.Slot.DataFileHandle, column, wholeNames),
                              value,
                              state.FactorMin[j],
                              state.FactorMax[j]};
        CloseSlot(state.Slot);
        return {DesignLoadOutcome::ValueOutOfRange, std::move(where), {}, {}};
      }
      ++accepted;
      // Called once for each accepted value, so on a fully valid file the callback sees done rise
      // from 1 to total.
      if (progress) progress(accepted, total);
    }
  }
  // Set only here, on success; RunSeries refuses to run without it.
  state.Slot.DataFileOpen = true;
  // The sheet note is read while the file is still open in the slot.
  return {DesignLoadOutcome::Loaded, std::nullopt, {}, DesignSheetNote(state.Slot.DataFileHandle)};
}

std::string UnkeptContentList(const std::vector<StaUnkeptContent>& unkept) {
  std::string list;
  for (const StaUnkeptContent& item : unkept) {
    std::string line;
    switch (item.kind) {
      case StaUnkeptKind::kVariableRoles:
        line = "a változók szerepe (Role)";
        break;
      case StaUnkeptKind::kVariableAttributes:
        line = "a változók egyéni attribútumai";
        break;
      case StaUnkeptKind::kFileAttributes:
        line = "a fájl egyéni attribútumai";
        break;
      case StaUnkeptKind::kMultipleResponseSets:
        line = "többválaszos halmazok (multiple response sets)";
        break;
      case StaUnkeptKind::kVariableSets:
        line = "változóhalmazok (variable sets)";
        break;
      case StaUnkeptKind::kDateInfo:
        line = "az idősorok dátumváltozói (DATE)";
        break;
      case StaUnkeptKind::kWriteFormats:
        line = "a kiírási formátumtól eltérő írási formátumok (write format)";
        break;
      case StaUnkeptKind::kCharacteristics:
        line = "Stata-jellemzők (characteristics)";
        break;
      case StaUnkeptKind::kOtherRecord:
        line = "a program által nem ismert rekordok (altípus)";
        break;
    }
    // Names follow the kind's label after a colon, separated by commas. For example,
    // kVariableRoles with names X1 and X2 gives "a változók szerepe (Role): X1, X2", and a kind
    // with no names shows its label alone.
    for (std::size_t i = 0; i < item.names.size(); ++i) line += (i == 0 ? ": " : ", ") + item.names[i];
    // Each entry starts with a line break and a dash, so the whole list can follow the question's
    // colon directly.
    list += "\r\n  – " + line;
  }
  return list;
}

std::optional<UserMessage> UnkeptContentQuestion(const ProgramState& state) {
  std::vector<StaUnkeptContent> unkept;
  // A failing query and an empty list both mean there is nothing to ask.
  if (StaGetUnkeptContent(state.Slot.DataFileHandle, &unkept) != 0 || unkept.empty()) return std::nullopt;
  return UserMessage{"Mérések szimulációja",
                     "A fájl olyan adatokat is tartalmaz, amelyeket a program nem tud visszaírni:" +
                         UnkeptContentList(unkept) +
                         "\r\n\r\nHa folytatja, ezek elvesznek a fájlból. Folytatja a szimulációt?",
                     MessageIcon::Exclamation};
}

void AcceptUnkeptLoss(const ProgramState& state) { StaAcceptUnkeptLoss(state.Slot.DataFileHandle); }

SeriesRunResult RunSeries(ProgramState& state, const ProgressCallback& progress) {
  // Only a loaded design file is run; a result file in the slot is never extended from here.
  if (!state.Slot.DataFileOpen || state.Slot.DataFileKind != OpenFileKind::DesignFile)
    return {SeriesRunOutcome::NoDesignFile, 0, {}, kResultVariableName, {}, {}};
  const std::int32_t handle = state.Slot.DataFileHandle;
  const std::int32_t cases = StaGetNCases(handle);
  const std::int16_t variables = StaGetNVars(handle);
  // The new variable goes after the last existing one, as number variables + 1.
  const auto result = static_cast<std::int16_t>(variables + 1);
  // Chosen before anything is changed, so the name is free among the variables as they stand.
  const std::string name = FreeResultName(handle, variables);

  // The whole run is one change: the file gets the result variable with every value, or stays as
  // it was.
  SeriesRunResult run;
  run.resultName = name;
  // Records the outcome together with the library's last status and detail, which
  // MessageFor(SeriesRunResult) turns into the stated cause.
  const auto failed = [&](SeriesRunOutcome outcome) {
    run.outcome = outcome;
    run.failure = StaLastError(&run.detail);
  };
  // A run without a student code skips the label check. With a code, a nonempty answer stops the
  // run before any change is made.
  if (!state.StudentCode.empty()) run.otherCode = OtherStudentCodeInLabel(handle, state.StudentCode);
  if (!run.otherCode.empty()) {
    run.outcome = SeriesRunOutcome::OtherStudentsResults;
    run.ownCode = state.StudentCode;
  } else {
    // FileChange gathers the new variable, its name, the code record and every value; only Commit
    // below makes them part of the file.
    FileChange change(handle);
    // Adds one variable after the existing ones, names it, and records the student code and
    // program fingerprint in one chained call. If that fails, the run ends as WriteFailed before
    // any case is simulated.
    if (!RecordStudentCode(change.AddVariables(variables, 1).SetName(result, name), state.StudentCode,
                           state.ProgramFingerprint)
             .ok()) {
      failed(SeriesRunOutcome::WriteFailed);
    } else {
      double value = 0.0;  // a value the library does not deliver keeps the previous one
      // Each case loads its factor values into FactorValue[1..FactorCount], the state that
      // MeasureNonZero measures from.
      for (std::int32_t i = 1; i <= cases; ++i) {
        for (int j = 1; j <= state.FactorCount; ++j) {
          StaGetData(handle, static_cast<std::int16_t>(state.FirstFactorColumn + j), i, &value);
          state.FactorValue[j] = value;
        }
        // A zero result stops the whole run as ZeroResults. Because the outcome is then no longer
        // Finished, Commit is skipped and no value of the run reaches the file.
        const double measured = MeasureNonZero(state);
        if (measured == 0.0) {
          run.outcome = SeriesRunOutcome::ZeroResults;
          break;
        }
        state.LastResult = measured;
        // A value that cannot be stored stops the loop with WriteFailed and the library's cause.
        if (!change.SetValue(result, i, state.LastResult).ok()) {
          failed(SeriesRunOutcome::WriteFailed);
          break;
        }
        // Progress here counts cases, not values: done runs from 1 to cases.
        if (progress) progress(i, cases);
      }
    }
    // Anything but a finished run leaves the file as it was: the change is rolled back here.
    if (run.outcome == SeriesRunOutcome::Finished && !change.Commit()) failed(SeriesRunOutcome::WriteFailed);
  }
  // A close that fails after a committed run is told too, never taken for success.
  if (CloseSlot(state.Slot) != 0 && run.outcome == SeriesRunOutcome::Finished)
    failed(SeriesRunOutcome::CloseFailed);
  return run;
}

std::optional<UserMessage> MessageFor(const DesignLoadResult& result) {
  switch (result.outcome) {
    case DesignLoadOutcome::OpenFailed:
      // This carries the text-column message built in ValidateDesignFile, as well as open
      // failures.
      return FileOpenFailedMessage(result.openFailure);
    case DesignLoadOutcome::ColumnsCancelled:
      return std::nullopt;
    case DesignLoadOutcome::Loaded:
      return UserMessage{"Fájl megnyitása",
                         "A fájl beolvasása sikeresen befejeződött!" +
                             (result.sheetNote.empty() ? std::string() : "\r\n\r\n" + result.sheetNote),
                         MessageIcon::Information};
    case DesignLoadOutcome::ValueOutOfRange:
      // An out-of-range result falls through to the detailed message below.
      break;
  }
  UserMessage message{"Hibás adat", "A faktorok értékeinek az értelmezési tartományon belül kell lenniük!",
                      MessageIcon::Exclamation};
  // Without a recorded place, only the general sentence is shown.
  if (!result.outOfRange) return message;
  const OutOfRangeValue& where = *result.outOfRange;
  const std::string name = where.variableName.empty() ? "(név nélküli)" : statfile::ShownText(where.variableName);
  message.text += "\r\n\r\nKísérlet (eset): " + std::to_string(where.caseNumber) + "\r\nVáltozó: " + name +
                  " (faktor: x" + std::to_string(where.factor) + ")" + "\r\nÉrték: " +
                  (std::isnan(where.value) ? std::string("hiányzik") : FormatNumber(where.value)) +
                  "\r\nÉrtelmezési tartomány: " + FormatNumber(where.min) + " – " + FormatNumber(where.max);
  return message;
}

std::optional<UserMessage> MessageFor(SeriesRunOutcome outcome, const std::string& resultName) {
  switch (outcome) {
    case SeriesRunOutcome::NoDesignFile:
      return std::nullopt;
    case SeriesRunOutcome::Finished:
      // Any other name means the file already had "EREDMENY", so the message says where the
      // results went.
      if (resultName != kResultVariableName)
        return UserMessage{"Mérések szimulációja",
                           "Az eredmények szimulációja sikeresen befejeződött!\r\n\r\nA fájlban már volt " +
                               std::string(kResultVariableName) + " nevű változó, ezért az eredmények az új " +
                               resultName + " nevű változóba kerültek.",
                           MessageIcon::Information};
      return UserMessage{"Mérések szimulációja", "Az eredmények szimulációja sikeresen befejeződött!",
                         MessageIcon::Information};
    case SeriesRunOutcome::WriteFailed:
      return UserMessage{"Fájlkezelési hiba",
                         "Az eredmények fájlba írása NEM sikerült, a fájl változatlan maradt!\r\n\r\n"
                         "Ellenőrizze, hogy a fájl írható-e, és van-e elég hely a lemezen.",
                         MessageIcon::Exclamation};
    case SeriesRunOutcome::CloseFailed:
      return UserMessage{"Fájlkezelési hiba",
                         "Az eredmények a fájlba kerültek, de a fájl lezárása NEM sikerült!\r\n\r\n"
                         "Ellenőrizze, hogy van-e elég hely a lemezen, és hagyja a fájl mellett a program "
                         "által létrehozott fájlokat.",
                         MessageIcon::Exclamation};
    case SeriesRunOutcome::ZeroResults:
      return ZeroResultsMessage();
    case SeriesRunOutcome::OtherStudentsResults:
      return UserMessage{"Mérések szimulációja",
                         "A fájl eredményeit egy másik hallgatói kód modellje adta, ezért ezzel a kóddal nem "
                         "futtatható újra. A fájl változatlan maradt.",
                         MessageIcon::Exclamation};
  }
  // Reached only for a value outside the listed enumerators.
  return std::nullopt;
}

std::optional<UserMessage> MessageFor(const SeriesRunResult& result) {
  std::optional<UserMessage> message = MessageFor(result.outcome, result.resultName);
  // For another student's code, the text is rebuilt with both codes. No failure cause follows,
  // because none is recorded on that path.
  if (message && result.outcome == SeriesRunOutcome::OtherStudentsResults) {
    message->text = "A fájl eredményeit a(z) " + result.otherCode + " kódú hallgató modellje adta, ezért " +
                    result.ownCode + " kóddal nem futtatható újra: a címke csak egy kódot őriz. A fájl változatlan "
                    "maradt.\r\n\r\nMásolja a terv oszlopait új fájlba, és azt futtassa.";
    return message;
  }
  // Outcomes without a message, and failures with a zero status, keep the text of the two-argument
  // overload.
  if (!message || result.failure == 0) return message;
  const auto failure = static_cast<StaError>(result.failure);
  // From RunSeries, a status is recorded only with WriteFailed or CloseFailed, so the else branch
  // below covers a failed close.
  if (result.outcome == SeriesRunOutcome::WriteFailed) {
    // "Unchanged" only where it is true: not when another program changed the file or the file
    // turned out damaged.
    message->text = failure == StaError::kFileChanged || failure == StaError::kCorrupt
                        ? std::string("Az eredmények fájlba írása NEM sikerült!")
                        : std::string("Az eredmények fájlba írása NEM sikerült, a fájl változatlan maradt!");
  } else {
    message->text = "Az eredmények a fájlba kerültek, de a fájl lezárása NEM sikerült!";
  }
  // The library's cause follows after a blank line.
  message->text += "\r\n\r\n" + FailureCause(result.failure, result.detail);
  return message;
}

}  // namespace meresszim
