// Why a data file could not be opened, as the window and the series tool tell it: who holds a
// file, in what the lock file beside it records, escaped where it could act on a terminal; and a
// file held by another process of ours is never blamed on another program.
#include "openfile/open_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // the processes that race below are forked
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "statfile/statfile.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

std::string CauseOfOpening(const std::string& path) {
  const StaHandle handle = StaOpenFile(path.c_str());
  if (handle != 0) {
    StaCloseFile(handle);
    return {};
  }
  return LastOpenFailureCause(path);
}

TEST(OpenFileTest, TheLockFileOfAnotherProgramIsToldAsItRecordsItEscaped) {
  const TempDir dir;
  const std::string path = dir.MakeFile("Adatok/terv.csv", "X1;X2\n1;2\n");
  const struct {
    const char* name;
    std::string lockFile;
    std::string contents;
    std::string says;
  } cases[] = {
      {"LibreOfficeWithEscapes", ".~lock.terv.csv#", ",Kiss\x1b[2JAnna,labor-pc,01.02.2026 10:00,anna;",
       "a fájlt Kiss\\x1b[2JAnna felhasználó nyitotta meg a(z) labor-pc gépen, ekkor: 01.02.2026 10:00."},
      {"Excel", "~$terv.csv", std::string("\x08T\xf3th \xc9va") + std::string(156, ' '),
       "a fájlt Tóth Éva felhasználó nyitotta meg, ekkor: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string lock = dir.MakeFile("Adatok/" + test.lockFile, test.contents);
    const std::string cause = CauseOfOpening(path);
    EXPECT_NE(cause.find(test.says), std::string::npos) << cause;
    EXPECT_NE(cause.find("„" + lock + "”"), std::string::npos) << cause;
    EXPECT_EQ(cause.find('\x1b'), std::string::npos) << cause;
    std::remove(lock.c_str());
  }
}

// Every status the library reports is told in a sentence of its own; the library's English
// detail follows only where it names what in the file the program cannot keep, escaped.
TEST(OpenFileTest, EveryStatusIsToldByItsOwnCause) {
  const struct {
    StaError status;
    const char* detail;
    const char* says;
  } cases[] = {
      {StaError::kOk, "", ""},
      {StaError::kLocked, "", "Ok: a fájlt egy másik program (például egy táblázatkezelő) használja, vagy már meg van nyitva."},
      {StaError::kNotFound, "", "Ok: a fájl vagy a mappája nem található."},
      {StaError::kNoPermission, "", "Ok: nincs jogosultság a fájl olvasásához vagy írásához."},
      {StaError::kDiskFull, "", "Ok: nincs elég hely a lemezen."},
      {StaError::kFileChanged, "", "Ok: egy másik program időközben lecserélte, megváltoztatta vagy törölte a fájlt."},
      {StaError::kNotDataFile, "", "Ok: a fájl nem adatfájl, vagy nem támogatott formátumú."},
      {StaError::kUnsupportedVersion, "", "Ok: a fájl az adatfájl-formátum egy újabb változatával készült."},
      {StaError::kCorrupt, "sqlite: malformed", "Ok: a fájl sérült."},
      {StaError::kUnsupportedContent, "column \"Id\x1b[2J\"",
       "Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni. (column \"Id\\x1b[2J\")"},
      {StaError::kUnsupportedContent, "", "Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni."},
      {StaError::kTextVariable, "", "Ok: a fájl olyan adatot tartalmaz, amelyet a program nem tud kezelni."},
      {StaError::kBadName, "Hőmérséklet", "Ok: egy változó neve nem írható ebbe a formátumba. (Hőmérséklet)"},
      {StaError::kOutOfMemory, "", "Ok: nincs elég memória."},
      {StaError::kIo, "EIO", "Ok: a rendszer nem engedte a fájl olvasását vagy írását."},
      {StaError::kInternal, "", "Ok: a rendszer nem engedte a fájl olvasását vagy írását."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FailureCause(static_cast<StaStatus>(c.status), c.detail), c.says) << StaErrorMessage(StaStatus(c.status));
  // A spreadsheet's own format that the library does not read says what to do with it.
  EXPECT_NE(FailureCause(static_cast<StaStatus>(StaError::kNotDataFile), "", "terv.xls").find("mentse el"),
            std::string::npos);
}

#ifndef _WIN32
// Processes of ours racing for one new file: each that loses is told that another process of
// this program has it, never that another program does and that its lock file should go.
TEST(OpenFileTest, ARaceLostToAnotherProcessOfOursIsToldAsSuch) {
  const TempDir dir;
  constexpr int kRacers = 6;
  for (int round = 0; round < 10; ++round) {
    const std::string path = dir.File("verseny" + std::to_string(round) + ".csv");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> racers;
    for (int r = 0; r < kRacers; ++r) {
      const pid_t racer = ::fork();
      if (racer == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 0) ::_exit(3);  // all start at once, when the pipe closes
        const StaHandle handle = StaCreateFile(2, 1, path.c_str());
        if (handle != 0) {
          ::usleep(20000);  // holds the file while the others try
          ::_exit(StaCloseFile(handle) == 0 ? 0 : 3);
        }
        const std::string cause = LastOpenFailureCause(path);
        const bool blamesAnotherProgram = cause.find("ismeretlen") != std::string::npos ||
                                          cause.find("törölje a zárolófájlt") != std::string::npos;
        ::_exit(blamesAnotherProgram ? 2 : 1);
      }
      racers.push_back(racer);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t racer : racers) {
      int status = 0;
      ::waitpid(racer, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_NE(WEXITSTATUS(status), 2)
          << "round " << round << ": a loser was told another program holds the file";
      EXPECT_NE(WEXITSTATUS(status), 3) << "round " << round;
    }
  }
}

TEST(OpenFileTest, AFileOpenInAnotherProcessOfOursIsToldAsSuch) {
  const TempDir dir;
  const std::string path = dir.MakeFile("Adatok/terv.csv", "X1;X2\n1;2\n");
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(release[1]);
    const StaHandle handle = StaOpenFile(path.c_str());
    if (::write(held[1], handle != 0 ? "1" : "0", 1) != 1) ::_exit(1);
    char byte = 0;
    while (::read(release[0], &byte, 1) > 0) {
    }
    ::_exit(StaCloseFile(handle) == 0 ? 0 : 1);
  }
  char opened = 0;
  ASSERT_EQ(::read(held[0], &opened, 1), 1);
  ASSERT_EQ(opened, '1');
  const std::string cause = CauseOfOpening(path);
  ::close(release[1]);
  ::waitpid(holder, nullptr, 0);
  for (const int fd : {held[0], held[1], release[0]}) ::close(fd);
  EXPECT_NE(cause.find("a program egy másik ablaka vagy folyamata használja"), std::string::npos) << cause;
}

#endif  // _WIN32

}  // namespace
}  // namespace meresszim
