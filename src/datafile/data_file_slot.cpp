/*
 * Closes the data-file slot and builds the messages and one-sentence causes for data-file
 * failures. LastOpenFailureCause and LastFailureCause fetch the library's last status and detail
 * and pass them to FailureCause, whose sentence fits the cause slot of FileOpenFailedMessage.
 */
#include "datafile/data_file_slot.h"

#include "model/simulation.h"
#include "statfile/statfile.h"

namespace meresszim {

StaStatus CloseSlot(DataFileSlot& slot) {
  // A zero handle marks an empty slot, which reports status 0 without calling the library.
  if (slot.DataFileHandle == 0) return 0;
  if (slot.DataFileOpen && slot.DataFileKind == DataFileKindValue::ResultFile) {
    // Deleting case n through n removes only the last case; with 5 cases, only case 5 goes. A file
    // with no cases is closed as it is.
    const std::int32_t n = StaGetNCases(slot.DataFileHandle);
    if (n >= 1) StaDeleteCases(slot.DataFileHandle, n, n);
  }
  const StaStatus status = StaCloseFile(slot.DataFileHandle);
  // The slot is emptied whatever status the close returned, so a failed close is not retried.
  slot.DataFileHandle = 0;
  slot.DataFileOpen = false;
  slot.DataFileKind = DataFileKindValue::None;
  return status;
}

UserMessage FileOpenFailedMessage(const std::string& cause) {
  // The cause, when given, follows the fixed text after a blank line.
  return {"Fájlkezelési hiba",
          "A fájl megnyitása NEM sikerült !\r\n\r\nZárja be az adatfájlt a Statistica programban." +
              (cause.empty() ? std::string() : "\r\n\r\n" + cause),
          MessageIcon::Exclamation};
}

std::string LastOpenFailureCause(const std::string& path) {
  std::string detail;
  // Only the open-failure variant passes a path, so only it can name a lock file.
  const StaStatus status = StaLastOpenError(&detail);
  return FailureCause(status, detail, path);
}

std::string LastFailureCause() {
  std::string detail;
  const StaStatus status = StaLastError(&detail);
  return FailureCause(status, detail);
}

std::string FailureCause(StaStatus status, const std::string& detail, const std::string& path) {
  std::string cause;
  switch (static_cast<StaError>(status)) {
    case StaError::kOk:
      return {};
    case StaError::kLocked:
      // A spreadsheet that crashed leaves its lock file behind: say which file it is and what it
      // records, so that the user can tell a stale one and delete it.
      if (StaLockOwner owner; !path.empty() && StaGetLockOwner(path.c_str(), &owner) && !owner.thisProgram) {
        // Empty fields of the lock record read as "ismeretlen" in the message.
        const auto known = [](const std::string& text) { return text.empty() ? std::string("ismeretlen") : text; };
        return "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja. Ezt a mellette álló „" +
               owner.lockFile + "” zárolófájl jelzi, amely szerint a fájlt " + known(owner.user) +
               " felhasználó nyitotta meg a(z) " + known(owner.host) + " gépen, ekkor: " + known(owner.since) +
               ".\r\n\r\nHa az a program már nem fut (például összeomlott), törölje a zárolófájlt, és próbálja "
               "újra.";
      }
      return "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja, vagy már meg van nyitva.";
    case StaError::kNotFound:
      return "Ok: a fájl vagy a mappája nem található.";
    case StaError::kNoPermission:
      cause = "Ok: nincs jogosultság a fájl olvasásához vagy írásához.";
      break;
    case StaError::kDiskFull:
      return "Ok: nincs elég hely a lemezen.";
    case StaError::kFileChanged:
      cause = "Ok: egy másik program időközben lecserélte, megváltoztatta vagy törölte a fájlt.";
      break;
    case StaError::kNotDataFile:
      return "Ok: a fájl nem adatfájl, vagy nem támogatott formátumú.";
    case StaError::kUnsupportedVersion:
      return "Ok: a fájl az adatfájl-formátum egy újabb változatával készült.";
    case StaError::kCorrupt:
      return "Ok: a fájl sérült.";
    case StaError::kUnsupportedContent:
    case StaError::kTextVariable:
      return "Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni.";
    case StaError::kBadName:
      cause = "Ok: egy változó neve nem írható ebbe a formátumba.";
      break;
    case StaError::kOutOfMemory:
      return "Ok: nincs elég memória.";
    // Statuses not listed above get a general sentence about the system refusing access.
    default:
      return "Ok: a rendszer nem engedte a fájl olvasását vagy írását.";
  }
}

UserMessage ZeroResultsMessage() {
  return {
      "Mérések szimulációja",
      "A modell " + std::to_string(kMaxSuccessiveZeroResults) +
          " egymást követő szimulációban pontosan 0 eredményt adott, ezért a mérés nem rögzíthető.\r\n\r\n"
          "Ellenőrizze a faktorok értékeit.",
      MessageIcon::Exclamation};
}

}  // namespace meresszim
