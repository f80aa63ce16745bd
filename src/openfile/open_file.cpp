#include "openfile/open_file.h"

#include "statfile/shown_text.h"
#include "statfile/statfile_extras.h"

namespace meresszim {

namespace {

using statfile::ShownText;

UserMessage AlreadyOpenMessage() {
  return {"Hiba", "Előbb be kell zárni a már megnyitott fájlt.", MessageIcon::Exclamation};
}

}  // namespace

std::optional<UserMessage> RefusalWhileOpen(const OpenFileSlot& slot) {
  if (!slot.DataFileOpen) return std::nullopt;
  return AlreadyOpenMessage();
}

OpenResult OpenDesignFile(OpenFileSlot& slot, const std::string& path, char decimalSeparator) {
  if (RefusalWhileOpen(slot)) return {OpenOutcome::AlreadyOpen, {}};
  slot.DataFilePath = path;
  slot.DataFileHandle = StaOpenFile(path.c_str(), decimalSeparator);
  if (slot.DataFileHandle == 0) return {OpenOutcome::OpenFailed, LastOpenFailureCause(path)};
  slot.DataFileKind = OpenFileKind::DesignFile;
  return {};
}

StaStatus CloseSlot(OpenFileSlot& slot) {
  if (slot.DataFileHandle == 0) return 0;
  if (slot.DataFileOpen && slot.DataFileKind == OpenFileKind::ResultFile) {
    const std::int32_t n = StaGetNCases(slot.DataFileHandle);
    if (n >= 1) StaDeleteCases(slot.DataFileHandle, n, n);
  }
  const StaStatus status = StaCloseFile(slot.DataFileHandle);
  slot.DataFileHandle = 0;
  slot.DataFileOpen = false;
  slot.DataFileKind = OpenFileKind::None;
  return status;
}

std::string DataFileFilter() {
  struct Offered {
    const char* description;
    const char* extension;
  };
  // Our own format first (a name typed without an extension gets it), then the spreadsheets'
  // and the statistics packages'.
  static constexpr Offered kOffered[] = {
      {"STATISTICA adat fájl", ".sta"},         {"Excel-munkafüzet", ".xlsx"},
      {"OpenDocument-munkafüzet", ".ods"},      {"CSV fájl, táblázatkezelőkből", ".csv"},
      {"SPSS adatfájl", ".sav"},                {"Stata adatfájl", ".dta"},
  };
  std::string filter;
  std::string allNames;
  std::string allPatterns;
  for (const Offered& format : kOffered) {
    const std::string pattern = std::string("*") + format.extension;
    if (!StaFormatAvailable(pattern)) continue;
    filter += std::string(format.description) + " (" + pattern + ")|" + pattern + "|";
    allNames += (allNames.empty() ? "" : " ") + pattern;
    allPatterns += (allPatterns.empty() ? "" : ";") + pattern;
  }
  return filter + "Minden támogatott adatfájl (" + allNames + ")|" + allPatterns;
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

std::string LastOpenFailureCause(const std::string& path) {
  std::string detail;
  const StaStatus status = StaLastOpenError(&detail);
  return FailureCause(status, detail, path);
}

std::string LastFailureCause() {
  std::string detail;
  const StaStatus status = StaLastError(&detail);
  return FailureCause(status, detail);
}

std::string FailureCause(StaStatus status, const std::string& detail, const std::string& path) {
  // The library's detail is English: it follows the Hungarian sentence only where it names what
  // in the file the program cannot keep (a column, a value), never an engine's own words.
  const auto naming = [&](const char* sentence) {
    return detail.empty() ? std::string(sentence) : std::string(sentence) + " (" + ShownText(detail) + ")";
  };
  switch (static_cast<StaError>(status)) {
    case StaError::kOk:
      return {};
    case StaError::kLocked:
      // A spreadsheet that crashed leaves its lock file behind: say which file it is and what it
      // records, so that the user can tell a stale one and delete it. One of ours is never to be
      // deleted by hand: its holder is alive, or it would have been taken over.
      if (StaLockOwner owner; !path.empty() && StaGetLockOwner(path.c_str(), &owner)) {
        if (owner.thisProgram) {
          return "Ok: a fájlt a program egy másik ablaka vagy folyamata használja. Zárja be ott, és próbálja "
                 "újra.";
        }
        const std::string user = owner.user.empty() ? std::string("ismeretlen") : ShownText(owner.user);
        std::string who = "a fájlt " + user + " felhasználó nyitotta meg";
        if (!owner.host.empty()) who += " a(z) " + ShownText(owner.host) + " gépen";
        if (!owner.since.empty()) who += ", ekkor: " + ShownText(owner.since);
        return "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja. Ezt a mellette álló „" +
               ShownText(owner.lockFile) + "” zárolófájl jelzi, amely szerint " + who +
               ".\r\n\r\nHa az a program már nem fut (például összeomlott), törölje a zárolófájlt, és "
               "próbálja újra.";
      }
      return "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja, vagy már meg van nyitva.";
    case StaError::kNotFound:
      return "Ok: a fájl vagy a mappája nem található.";
    case StaError::kNoPermission:
      return "Ok: nincs jogosultság a fájl olvasásához vagy írásához.";
    case StaError::kDiskFull:
      return "Ok: nincs elég hely a lemezen.";
    case StaError::kFileChanged:
      return "Ok: egy másik program időközben lecserélte, megváltoztatta vagy törölte a fájlt.";
    case StaError::kNotDataFile:
      // A spreadsheet's own format that we do not read: the student can save it as one we do.
      if (!path.empty() && StaIsUnreadableSpreadsheet(path)) {
        return "Ok: a program ezt a táblázatformátumot („" + path.substr(path.find_last_of('.')) +
               "”) nem tudja beolvasni.\r\n\r\nNyissa meg a fájlt a táblázatkezelőben, mentse el "
               "Excel-munkafüzetként (.xlsx) vagy CSV fájlként (pontosvesszővel tagolt), és azt a fájlt "
               "válassza ki.";
      }
      return "Ok: a fájl nem adatfájl, vagy nem támogatott formátumú.";
    case StaError::kUnsupportedVersion:
      return "Ok: a fájl az adatfájl-formátum egy újabb változatával készült.";
    case StaError::kCorrupt:
      return "Ok: a fájl sérült.";
    case StaError::kUnsupportedContent:
      return naming("Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni.");
    case StaError::kTextVariable:
      return "Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni.";
    case StaError::kBadName:
      return naming("Ok: egy változó neve nem írható ebbe a formátumba.");
    case StaError::kOutOfMemory:
      return "Ok: nincs elég memória.";
    default:
      return "Ok: a rendszer nem engedte a fájl olvasását vagy írását.";
  }
}

}  // namespace meresszim
