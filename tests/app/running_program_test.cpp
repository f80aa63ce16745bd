// One running program per user and machine: a second start finds the first's lock held however
// long the first has run, a lock left by a program that is gone is taken over, and a folder
// where no lock can be made keeps nobody from starting.
#include "app/running_program.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#endif

#include <QLockFile>
#include <ctime>

#include "support/temp_dir.h"

namespace meresszim {
namespace {

TEST(RunningProgram, ASecondStartFindsTheFirstsLockHowLongSoEverItHasRun) {
  const TempDir dir;
  const std::string path = dir.Path("meresszim.lock");
  {
    const RunningProgramLock first(path);
    ASSERT_TRUE(first.Taken());
    // The first has run for a day: its lock is not stale for that. (On Windows the first holds
    // its lock file open, and nobody else can set its time.)
#ifndef _WIN32
    struct utimbuf dayAgo {};
    dayAgo.actime = dayAgo.modtime = std::time(nullptr) - 24 * 3600;
    ASSERT_EQ(::utime(path.c_str(), &dayAgo), 0);
#endif
    EXPECT_FALSE(RunningProgramLock(path).Taken());
  }
  EXPECT_TRUE(RunningProgramLock(path).Taken()) << "the first has ended";
  const UserMessage message = AlreadyRunningMessage();
  EXPECT_NE(message.text.find("már fut"), std::string::npos);
}

// Left out on Windows, where it cannot be compiled: a program that is gone is made with fork.
#ifndef _WIN32
TEST(RunningProgram, ALockLeftByAProgramThatIsGoneIsTakenOver) {
  const TempDir dir;
  const std::string path = dir.Path("meresszim.lock");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QLockFile lock(QString::fromStdString(path));
    ::_exit(lock.tryLock(0) ? 0 : 1);  // gone without unlocking, as a killed program
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(RunningProgramLock(path).Taken());
}
#endif

TEST(RunningProgram, AFolderWhereNoLockCanBeMadeKeepsNobodyOut) {
  const TempDir dir;
  EXPECT_TRUE(RunningProgramLock(dir.Path("nincs-ilyen-mappa", "meresszim.lock")).Taken());
}

}  // namespace
}  // namespace meresszim
