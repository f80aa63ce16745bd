#include "openfile/open_file.h"

#include "statfile/statfile.h"

namespace meresszim {

namespace {

UserMessage AlreadyOpenMessage() {
  return {"Hiba", "Előbb be kell zárni a már megnyitott fájlt.", MessageIcon::Exclamation};
}

}  // namespace

std::optional<UserMessage> RefusalWhileOpen(const OpenFileSlot& slot) {
  if (!slot.DataFileOpen) return std::nullopt;
  return AlreadyOpenMessage();
}

OpenResult OpenDesignFile(OpenFileSlot& slot, const std::string& path) {
  if (RefusalWhileOpen(slot)) return {OpenOutcome::AlreadyOpen, {}};
  slot.DataFilePath = path;
  slot.DataFileHandle = StaOpenFile(path.c_str());
  if (slot.DataFileHandle == 0) return {OpenOutcome::OpenFailed, LastOpenFailureCause()};
  slot.DataFileKind = OpenFileKind::DesignFile;
  return {};
}

void CloseSlot(OpenFileSlot& slot) {
  if (slot.DataFileHandle == 0) return;
  if (slot.DataFileOpen && slot.DataFileKind == OpenFileKind::ResultFile) {
    const std::int32_t n = StaGetNCases(slot.DataFileHandle);
    if (n >= 1) StaDeleteCases(slot.DataFileHandle, n, n);
  }
  StaCloseFile(slot.DataFileHandle);
  slot.DataFileHandle = 0;
  slot.DataFileOpen = false;
  slot.DataFileKind = OpenFileKind::None;
}

UserMessage FileOpenFailedMessage(const std::string& cause) {
  return {"Fájlkezelési hiba",
          "A fájl megnyitása NEM sikerült !\r\n\r\nZárja be az adatfájlt a Statistica programban." +
              (cause.empty() ? std::string() : "\r\n\r\n" + cause),
          MessageIcon::Exclamation};
}

std::optional<UserMessage> MessageFor(const OpenResult& result) {
  switch (result.outcome) {
    case OpenOutcome::Opened:
      return std::nullopt;
    case OpenOutcome::AlreadyOpen:
      return AlreadyOpenMessage();
    case OpenOutcome::OpenFailed:
      return FileOpenFailedMessage(result.failureCause);
    case OpenOutcome::WriteFailed:  // only a new result file is written while it is opened
      return UserMessage{
          "Fájlkezelési hiba",
          "Az eredményfájl változóinak létrehozása NEM sikerült, a fájl nincs megnyitva!\r\n\r\n"
          "Ellenőrizze, hogy a mappa írható-e, és van-e elég hely a lemezen.",
          MessageIcon::Exclamation};
  }
  return std::nullopt;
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

}  // namespace meresszim
