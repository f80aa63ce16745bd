#include "openfile/result_file.h"

#include <cctype>

#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

namespace meresszim {

RecordOutcome RecordMeasurement(OpenFileSlot& slot, std::span<const double> factorValues, double result) {
  if (!slot.DataFileOpen || slot.DataFileKind != OpenFileKind::ResultFile) return RecordOutcome::NoResultFile;

  // The measurement and the new empty case reach the file together or not at all.
  const std::int32_t handle = slot.DataFileHandle;
  const std::int32_t n = StaGetNCases(handle);  // the empty last case
  bool written = n >= 1 && StaBeginChange(handle) == 0;
  std::int16_t variable = 0;
  for (const double value : factorValues) written = written && StaSetData(handle, ++variable, n, value) == 0;
  written = written && StaSetData(handle, ++variable, n, result) == 0;
  written = written && StaAddCases(handle, n, 1) == 0;
  written = written && StaCommitChange(handle) == 0;
  if (!written) StaRollbackChange(handle);
  return written ? RecordOutcome::Recorded : RecordOutcome::WriteFailed;
}

OpenResult CreateResultFileAt(OpenFileSlot& slot, const std::string& path, int factorCount,
                              const std::string& studentCode, char decimalSeparator, const std::string& fingerprint) {
  if (RefusalWhileOpen(slot)) return {OpenOutcome::AlreadyOpen, {}};
  slot.DataFilePath = path;
  slot.DataFileHandle = StaCreateFile(static_cast<std::int16_t>(factorCount + 1), 1, path.c_str(), decimalSeparator);
  if (slot.DataFileHandle == 0) return {OpenOutcome::OpenFailed, LastOpenFailureCause(path)};

  // The new file reaches the disk with its names, in one commit.
  bool named = StaBeginChange(slot.DataFileHandle) == 0;
  for (int i = 1; named && i <= factorCount; ++i)
    named = StaSetVarName(slot.DataFileHandle, static_cast<std::int16_t>(i),
                          ("X" + std::to_string(i)).c_str()) == 0;
  named = named && StaSetVarName(slot.DataFileHandle, static_cast<std::int16_t>(factorCount + 1),
                                 kResultVariableName) == 0;
  named = named && RecordStudentCode(slot.DataFileHandle, studentCode, fingerprint);
  named = named && StaCommitChange(slot.DataFileHandle) == 0;
  if (!named) {
    CloseSlot(slot);
    return {OpenOutcome::WriteFailed, {}};
  }
  slot.DataFileOpen = true;
  slot.DataFileKind = OpenFileKind::ResultFile;
  return {};
}

bool RecordStudentCode(std::int32_t handle, const std::string& studentCode, const std::string& fingerprint) {
  if (studentCode.empty()) return true;
  const std::string label = kStudentCodeLabelPrefix + studentCode +
                            (fingerprint.empty() ? "" : " (" + std::string(kProgramFingerprintLabel) + fingerprint + ")");
  return StaSetFileLabel(handle, label.c_str()) == 0;
}

std::string OtherStudentCodeInLabel(std::int32_t handle, const std::string& own) {
  std::string label;
  if (StaGetFileLabel(handle, &label) != 0) return {};
  const std::string prefix = kStudentCodeLabelPrefix;
  for (std::size_t at = label.find(prefix); at != std::string::npos; at = label.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < label.size() && std::isalnum(static_cast<unsigned char>(label[end]))) ++end;
    const std::string code = label.substr(at + prefix.size(), end - at - prefix.size());
    if (code != own) return code;
  }
  return {};
}

std::optional<UserMessage> MessageFor(RecordOutcome outcome) {
  if (outcome != RecordOutcome::WriteFailed) return std::nullopt;
  return UserMessage{"Fájlkezelési hiba",
                     "A mérés fájlba írása NEM sikerült, ez a mérés nem került a fájlba!\r\n\r\n"
                     "Ellenőrizze, hogy a fájl írható-e, és van-e elég hely a lemezen.",
                     MessageIcon::Exclamation};
}

}  // namespace meresszim
