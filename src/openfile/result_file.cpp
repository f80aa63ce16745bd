/*
 * Creates single-measurement mode's result file, labels it with the student's code and records
 * measurements in it. Each of these writes goes through one FileChange that is committed as a
 * whole. CreateResultFileAt fills the slot and marks it open only after the variable names are
 * committed, and RecordMeasurement writes only while the slot holds an open result file.
 * OtherStudentCodeInLabel reads back the label that RecordStudentCode wrote, and MessageFor turns
 * a failed recording into the user's message.
 */
#include "openfile/result_file.h"

#include <cctype>

#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

namespace meresszim {

RecordOutcome RecordMeasurement(OpenFileSlot& slot, std::span<const double> factorValues, double result) {
  if (!slot.DataFileOpen || slot.DataFileKind != OpenFileKind::ResultFile) return RecordOutcome::NoResultFile;

  // The measurement and the new empty case reach the file together or not at all.
  const std::int32_t n = StaGetNCases(slot.DataFileHandle);  // the empty last case
  // A file with no case has no empty last case to fill, so nothing is written.
  if (n < 1) return RecordOutcome::WriteFailed;
  FileChange change(slot.DataFileHandle);
  std::int16_t variable = 0;
  // Variables are numbered from 1: with two factors and n = 5, the factors go to variables 1 and 2
  // of case 5, the result goes to variable 3, and then AddCases(5, 1) runs.
  for (const double value : factorValues) change.SetValue(++variable, n, value);
  change.SetValue(++variable, n, result).AddCases(n, 1);
  return change.Commit() ? RecordOutcome::Recorded : RecordOutcome::WriteFailed;
}

OpenResult CreateResultFileAt(OpenFileSlot& slot, const std::string& path, int factorCount,
                              const std::string& studentCode, char decimalSeparator, const std::string& fingerprint) {
  if (RefusalWhileOpen(slot)) return {OpenOutcome::AlreadyOpen, {}};
  slot.DataFilePath = path;
  slot.DataFileHandle = StaCreateFile(static_cast<std::int16_t>(factorCount + 1), 1, path.c_str(), decimalSeparator);
  // A zero handle means the create failed, and the cause is taken now, at the failure.
  if (slot.DataFileHandle == 0) return {OpenOutcome::OpenFailed, LastOpenFailureCause(path)};

  // The new file reaches the disk with its names, in one commit.
  bool named = false;
  {
    FileChange change(slot.DataFileHandle);
    for (int i = 1; i <= factorCount; ++i)
      change.SetName(static_cast<std::int16_t>(i), "X" + std::to_string(i));
    change.SetName(static_cast<std::int16_t>(factorCount + 1), kResultVariableName);
    named = RecordStudentCode(change, studentCode, fingerprint).Commit();
  }
  if (!named) {
    // The file is handed to CloseSlot before the slot is marked open, so no caller sees a result
    // file without its names.
    CloseSlot(slot);
    return {OpenOutcome::WriteFailed, {}};
  }
  slot.DataFileOpen = true;
  slot.DataFileKind = OpenFileKind::ResultFile;
  return {};
}

FileChange& RecordStudentCode(FileChange& change, const std::string& studentCode,
                              const std::string& fingerprint) {
  // Without a code no label is set, even when a fingerprint is given.
  if (studentCode.empty()) return change;
  return change.SetLabel(
      kStudentCodeLabelPrefix + studentCode +
      (fingerprint.empty() ? "" : " (" + std::string(kProgramFingerprintLabel) + fingerprint + ")"));
}

std::string OtherStudentCodeInLabel(std::int32_t handle, const std::string& own) {
  std::string label;
  if (StaGetFileLabel(handle, &label) != 0) return {};
  const std::string prefix = kStudentCodeLabelPrefix;
  for (std::size_t at = label.find(prefix); at != std::string::npos; at = label.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < label.size() && std::isalnum(static_cast<unsigned char>(label[end]))) ++end;
    const std::string code = label.substr(at + prefix.size(), end - at - prefix.size());
    // Each prefix's code runs to the first byte that is not a letter or digit, and the first code
    // unlike own is returned: with own XYZ and a label naming ABC123, the answer is ABC123.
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
