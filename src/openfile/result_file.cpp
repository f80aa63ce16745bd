#include "openfile/result_file.h"

#include "model/simulation.h"
#include "statfile/statfile.h"

namespace meresszim {

MeasurementOutcome TakeMeasurement(ProgramState& state) {
  if (MeasureNonZero(state) == 0.0) return MeasurementOutcome::ZeroResults;
  if (!state.Slot.DataFileOpen || state.Slot.DataFileKind != DataFileKindValue::ResultFile)
    return MeasurementOutcome::Measured;

  // The measurement and the new empty case reach the file together or not at all.
  const std::int32_t handle = state.Slot.DataFileHandle;
  const std::int32_t n = StaGetNCases(handle);  // the empty last case
  bool written = n >= 1 && StaBeginChange(handle) == 0;
  for (int i = 1; written && i <= state.FactorCount; ++i)
    written = StaSetData(handle, static_cast<std::int16_t>(i), n, state.FactorValue[i]) == 0;
  written = written &&
            StaSetData(handle, static_cast<std::int16_t>(state.FactorCount + 1), n, state.LastResult) == 0;
  written = written && StaAddCases(handle, n, 1) == 0;
  written = written && StaCommitChange(handle) == 0;
  if (!written) StaRollbackChange(handle);
  return written ? MeasurementOutcome::Measured : MeasurementOutcome::WriteFailed;
}

CreateResultOutcome CreateResultFileAt(ProgramState& state, const std::string& path) {
  state.Slot.DataFilePath = path;
  state.Slot.DataFileHandle =
      StaCreateFile(static_cast<std::int16_t>(state.FactorCount + 1), 1, path.c_str());
  if (state.Slot.DataFileHandle == 0) return CreateResultOutcome::OpenFailed;

  // The new file reaches the disk with its names, in one commit.
  bool named = StaBeginChange(state.Slot.DataFileHandle) == 0;
  for (int i = 1; named && i <= state.FactorCount; ++i)
    named = StaSetVarName(state.Slot.DataFileHandle, static_cast<std::int16_t>(i),
                          ("X" + std::to_string(i)).c_str()) == 0;
  named = named && StaSetVarName(state.Slot.DataFileHandle, static_cast<std::int16_t>(state.FactorCount + 1),
                                 kResultVariableName) == 0;
  named = named && StaCommitChange(state.Slot.DataFileHandle) == 0;
  if (!named) {
    CloseSlot(state.Slot);
    return CreateResultOutcome::WriteFailed;
  }
  state.Slot.DataFileOpen = true;
  state.Slot.DataFileKind = DataFileKindValue::ResultFile;
  return CreateResultOutcome::Created;
}

std::optional<UserMessage> MessageFor(MeasurementOutcome outcome) {
  switch (outcome) {
    case MeasurementOutcome::Measured:
      return std::nullopt;
    case MeasurementOutcome::ZeroResults:
      return ZeroResultsMessage();
    case MeasurementOutcome::WriteFailed:
      return UserMessage{"Fájlkezelési hiba",
                         "A mérés fájlba írása NEM sikerült, ez a mérés nem került a fájlba!\r\n\r\n"
                         "Ellenőrizze, hogy a fájl írható-e, és van-e elég hely a lemezen.",
                         MessageIcon::Exclamation};
  }
  return std::nullopt;
}

std::optional<UserMessage> MessageFor(CreateResultOutcome outcome) {
  switch (outcome) {
    case CreateResultOutcome::Created:
      return std::nullopt;
    case CreateResultOutcome::OpenFailed:
      return FileOpenFailedMessage(LastOpenFailureCause());
    case CreateResultOutcome::WriteFailed:
      return UserMessage{
          "Fájlkezelési hiba",
          "Az eredményfájl változóinak létrehozása NEM sikerült, a fájl nincs megnyitva!\r\n\r\n"
          "Ellenőrizze, hogy a mappa írható-e, és van-e elég hely a lemezen.",
          MessageIcon::Exclamation};
  }
  return std::nullopt;
}

}  // namespace meresszim
