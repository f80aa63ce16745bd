#include "openfile/open_file.h"

#include "model/simulation.h"
#include "statfile/statfile.h"

namespace meresszim {

void CloseSlot(DataFileSlot& slot) {
  if (slot.DataFileHandle == 0) return;
  if (slot.DataFileOpen && slot.DataFileKind == DataFileKindValue::ResultFile) {
    const std::int32_t n = StaGetNCases(slot.DataFileHandle);
    if (n >= 1) StaDeleteCases(slot.DataFileHandle, n, n);
  }
  StaCloseFile(slot.DataFileHandle);
  slot.DataFileHandle = 0;
  slot.DataFileOpen = false;
  slot.DataFileKind = DataFileKindValue::None;
}

UserMessage FileOpenFailedMessage(const std::string& cause) {
  return {"Fájlkezelési hiba",
          "A fájl megnyitása NEM sikerült !\r\n\r\nZárja be az adatfájlt a Statistica programban." +
              (cause.empty() ? std::string() : "\r\n\r\n" + cause),
          MessageIcon::Exclamation};
}

std::string LastOpenFailureCause() {
  std::string detail;
  const auto error = static_cast<StaError>(StaLastOpenError(&detail));
  std::string cause;
  switch (error) {
    case StaError::kOk:
      return {};
    case StaError::kLocked:
      return "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja, vagy már meg van nyitva.";
    case StaError::kNotFound:
      return "Ok: a fájl vagy a mappája nem található.";
    case StaError::kNoPermission:
      return "Ok: nincs jogosultság a fájl olvasásához vagy írásához.";
    case StaError::kDiskFull:
      return "Ok: nincs elég hely a lemezen.";
    case StaError::kNotDataFile:
      cause = "Ok: a fájl nem adatfájl, vagy nem támogatott formátumú.";
      break;
    case StaError::kUnsupportedVersion:
      cause = "Ok: a fájl az adatfájl-formátum egy újabb változatával készült.";
      break;
    case StaError::kCorrupt:
      cause = "Ok: a fájl sérült.";
      break;
    case StaError::kUnsupportedContent:
    case StaError::kTextVariable:
      cause = "Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni.";
      break;
    case StaError::kBadName:
      cause = "Ok: egy változó neve nem írható ebbe a formátumba.";
      break;
    default:
      cause = "Ok: a rendszer nem engedte a fájl olvasását vagy írását.";
      break;
  }
  return detail.empty() ? cause : cause + " (" + detail + ")";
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
