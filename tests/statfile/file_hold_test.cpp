// Lock files beside exchange-format files: a spreadsheet's is respected, two processes racing for
// one file get it once, and the lock file of a killed process of ours is taken over.
#include "statfile/file_hold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "statfile/atomic_file.h"

#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

TEST(FileHoldTest, WritesALockFileLibreOfficeUnderstandsAndRemovesIt) {
  const TempDir dir;
  const std::string target = dir.File("terv.csv");
  const std::string lock = dir.File(".~lock.terv.csv#");
  EXPECT_EQ(LockFilePathFor(target), lock);
  {
    FileHold hold;
    ASSERT_EQ(hold.Acquire(target, nullptr), StaError::kOk);
    EXPECT_TRUE(std::regex_search(FileBytes(lock), std::regex(R"(^,[^,;]+,[^,;]+,\d\d\.\d\d\.\d{4} \d\d:\d\d,[^,;]+;)")))
        << FileBytes(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST(FileHoldTest, ASpreadsheetsLockFileRefusesTheFileAndStays) {
  const TempDir dir;
  const std::string target = dir.File("terv.csv");
  const std::string lock = LockFilePathFor(target);
  const std::string libreOffice = ",Kiss Anna,labor-pc,01.02.2024 10:00,file:///home/anna/.config/libreoffice/4;";
  std::ofstream(lock) << libreOffice;
  FileHold hold;
  std::string detail;
  EXPECT_EQ(hold.Acquire(target, &detail), StaError::kLocked);
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(FileBytes(lock), libreOffice);
}

TEST(FileHoldTest, ASecondHoldInTheSameProcessIsRefusedUntilTheFirstEnds) {
  const TempDir dir;
  const std::string target = dir.File("eredmeny.sav");
  FileHold first;
  ASSERT_EQ(first.Acquire(target, nullptr), StaError::kOk);
  FileHold second;
  EXPECT_EQ(second.Acquire(target, nullptr), StaError::kLocked);
  first.Release();
  EXPECT_EQ(second.Acquire(target, nullptr), StaError::kOk);
}

#ifndef _WIN32  // races and kills forked processes, which Windows has not (tests/windows-skips.txt)
// Runs a hold in a child that reports its status through `report` and keeps it until the parent
// closes the write end of the `release` pipe.
pid_t HoldInChild(const std::string& target, int report, const int release[2]) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(release[1]);
  FileHold hold;
  const auto status = static_cast<unsigned char>(hold.Acquire(target, nullptr));
  if (::write(report, &status, 1) != 1) ::_exit(2);
  char ignored = 0;
  while (::read(release[0], &ignored, 1) > 0) {
  }
  hold.Release();
  ::_exit(0);
}

TEST(FileHoldTest, OfTwoProcessesRacingForAFileExactlyOneWins) {
  const TempDir dir;
  for (int round = 0; round < 20; ++round) {
    const std::string target = dir.File("verseny" + std::to_string(round) + ".dta");
    int report[2];
    int release[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t first = HoldInChild(target, report[1], release);
    const pid_t second = HoldInChild(target, report[1], release);
    unsigned char results[2] = {};
    ASSERT_EQ(::read(report[0], &results[0], 1), 1);
    ASSERT_EQ(::read(report[0], &results[1], 1), 1);
    ::close(release[1]);
    ::waitpid(first, nullptr, 0);
    ::waitpid(second, nullptr, 0);
    for (const int fd : {report[0], report[1], release[0]}) ::close(fd);
    const int winners = (results[0] == 0) + (results[1] == 0);
    EXPECT_EQ(winners, 1) << "round " << round;
    EXPECT_TRUE(results[0] == static_cast<unsigned char>(StaError::kLocked) ||
                results[1] == static_cast<unsigned char>(StaError::kLocked));
  }
}

TEST(FileHoldTest, ALiveHolderKeepsTheFileAndAKilledOnesLockIsTakenOver) {
  const TempDir dir;
  const std::string target = dir.File("terv.csv");
  int report[2];
  int release[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = HoldInChild(target, report[1], release);
  unsigned char status = 1;
  ASSERT_EQ(::read(report[0], &status, 1), 1);
  ASSERT_EQ(status, 0);
  FileHold hold;
  EXPECT_EQ(hold.Acquire(target, nullptr), StaError::kLocked);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(LockFilePathFor(target)));  // left behind by the killed process
  EXPECT_EQ(hold.Acquire(target, nullptr), StaError::kOk);
  for (const int fd : {report[0], report[1], release[0], release[1]}) ::close(fd);
}
#endif

// A lock file is never empty while it is ours; an empty one that stays so was left by a program
// killed or a machine stopped before its words reached the disk, and is taken over once stale.
TEST(FileHoldTest, AnEmptyLockFileRefusesTheFileOnlyUntilItIsStale) {
  const struct {
    const char* name;
    std::chrono::seconds age;
    StaError expected;
  } cases[] = {{"JustCreated", std::chrono::seconds(0), StaError::kLocked},
               {"LeftBehind", std::chrono::seconds(60), StaError::kOk}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const TempDir dir;
    const std::string target = dir.File("terv.csv");
    const std::string lock = LockFilePathFor(target);
    std::ofstream{lock};
    std::filesystem::last_write_time(lock, std::filesystem::file_time_type::clock::now() - test.age);
    EXPECT_EQ(IsHeld(target), test.expected == StaError::kLocked);
    FileHold hold;
    EXPECT_EQ(hold.Acquire(target, nullptr), test.expected);
    if (test.expected == StaError::kOk) {
      EXPECT_NE(FileBytes(lock), "");
    }
  }
}

#ifndef _WIN32  // races a forked process, which Windows has not (tests/windows-skips.txt)
TEST(FileHoldTest, NobodyEverFindsTheLockFileEmpty) {
  const TempDir dir;
  const std::string target = dir.File("terv.sav");
  const std::string lock = LockFilePathFor(target);
  const pid_t child = ::fork();
  if (child == 0) {
    for (int round = 0; round < 3000; ++round) {
      FileHold hold;
      if (hold.Acquire(target, nullptr) != StaError::kOk) ::_exit(1);
    }
    ::_exit(0);
  }
  int empty = 0;
  int seen = 0;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    ::close(fd);
    ++seen;
    if (got == 0) ++empty;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(seen, 0);
  EXPECT_EQ(empty, 0) << "of " << seen << " looks";
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(target).parent_path()));
}

// A process killed while it wrote its lock file leaves the temporary it wrote it in; the next
// hold removes it, and never one that a living process has locked.
TEST(FileHoldTest, TheTemporaryOfAKilledLockFileIsRemoved) {
  const TempDir dir;
  const std::string target = dir.File("terv.dta");
  const std::string stale = TemporaryPathFor(LockFilePathFor(target), "Ab3dE9");
  std::ofstream(stale) << ",anna,labor-pc,01.02.2026 10:00,anna;meresszim\n";
  // Another process between locking its temporary and putting it in place.
  const std::string live = TemporaryPathFor(LockFilePathFor(target), "Zy9xW8");
  int locked[2];
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(release[1]);
    const int fd = ::open(live.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::write(locked[1], "l", 1) != 1) ::_exit(1);
    char byte = 0;
    while (::read(release[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  FileHold hold;
  ASSERT_EQ(hold.Acquire(target, nullptr), StaError::kOk);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  ::close(release[1]);
  ::waitpid(other, nullptr, 0);
  for (const int fd : {locked[0], locked[1], release[0]}) ::close(fd);
}
#endif

// Excel's owner file: the length of the user's name, the name in the ANSI code page, the rest of
// a 165-byte record (here padding, as what follows is not read).
TEST(FileHoldTest, ExcelsOwnerFileRefusesTheFileAndNamesItsUser) {
  const TempDir dir;
  const std::string target = dir.File("terv.csv");
  const std::string owner = dir.File("~$terv.csv");
  std::string record = "\x08T\xf3th \xc9va";  // "Tóth Éva" in Windows-1250
  record.resize(54, ' ');
  record.resize(165, '\0');
  std::ofstream(owner, std::ios::binary) << record;
  FileHold hold;
  std::string detail;
  EXPECT_EQ(hold.Acquire(target, &detail), StaError::kLocked);
  EXPECT_NE(detail.find("Excel"), std::string::npos) << detail;
  EXPECT_TRUE(IsHeld(target));
  EXPECT_FALSE(std::filesystem::exists(LockFilePathFor(target)));
  StaLockOwner who;
  ASSERT_TRUE(ReadLockOwner(target, who));
  EXPECT_EQ(who.user, "Tóth Éva");
  EXPECT_EQ(who.lockFile, owner);
  EXPECT_FALSE(who.thisProgram);
  EXPECT_EQ(FileBytes(owner), record);
}

}  // namespace
}  // namespace meresszim::statfile
