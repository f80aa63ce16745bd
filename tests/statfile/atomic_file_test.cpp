// Whole-file replacement: the new file appears whole with the old one's permissions, a failure
// leaves the old file and no temporary, and temporaries of killed writers are cleaned up.
#include "statfile/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

namespace fs = std::filesystem;

std::size_t FilesIn(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFileTest, ReplacesTheFileAndKeepsItsPermissions) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  std::ofstream(path) << "old";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  FileIdentity written;
  ASSERT_EQ(WriteFileAtomically(path, "new contents", nullptr, &written), StaError::kOk);
  EXPECT_EQ(FileBytes(path), "new contents");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  FileIdentity now;
  ASSERT_EQ(IdentityOfPath(path, now, nullptr), StaError::kOk);
  EXPECT_EQ(now, written);
  EXPECT_EQ(FilesIn(fs::path(path).parent_path()), 1u);
}

#ifndef _WIN32  // no file-size limit on Windows to stand in for a full disk (tests/windows-skips.txt)
TEST(AtomicFileTest, AFullDiskLeavesTheOldFileWholeAndNoTemporary) {
  const TempDir dir;
  const std::string path = dir.File("eredmeny.csv");
  std::ofstream(path) << "the old file";
  // The file-size limit stands in for a full disk, in a child so that the limit stays there.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const StaError status = WriteFileAtomically(path, std::string(100000, 'x'), nullptr);
    ::_exit(static_cast<int>(status));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(StaError::kDiskFull));
  EXPECT_EQ(FileBytes(path), "the old file");
  EXPECT_EQ(FilesIn(fs::path(path).parent_path()), 1u);
}
#endif

TEST(AtomicFileTest, AnAbandonedWriteLeavesNothingBehind) {
  const TempDir dir;
  const std::string path = dir.File("terv.sav");
  std::ofstream(path) << "old";
  {
    AtomicFile file;
    ASSERT_EQ(file.Begin(path, nullptr), StaError::kOk);
    ASSERT_EQ(file.Write("half", nullptr), StaError::kOk);
  }
  EXPECT_EQ(FileBytes(path), "old");
  EXPECT_EQ(FilesIn(fs::path(path).parent_path()), 1u);
}

TEST(AtomicFileTest, AMissingFolderIsNotFound) {
  const TempDir dir;
  std::string detail;
  EXPECT_EQ(WriteFileAtomically(dir.Path("nincs", "terv.csv"), "x", &detail), StaError::kNotFound);
  EXPECT_FALSE(detail.empty());
}

TEST(AtomicFileTest, RemovesOnlyTheTemporariesOfItsOwnTarget) {
  const TempDir dir;
  const std::string path = dir.File("terv.csv");
  const std::string stale = TemporaryPathFor(path, "Ab3dE9");
  const std::string keep[] = {dir.File(".terv.csv.Ab3dE.tmp"), dir.File(".masik.csv.Ab3dE9.tmp"),
                              dir.File(".terv.csv.Ab-dE9.tmp"), dir.File("terv.csv.Ab3dE9.tmp")};
  std::ofstream(stale) << "x";
  for (const std::string& other : keep) std::ofstream(other) << "x";
  RemoveStaleTemporaries(path);
  EXPECT_FALSE(fs::exists(stale));
  for (const std::string& other : keep) EXPECT_TRUE(fs::exists(other)) << other;
}

// Runs `body` in another process and waits for it: another program touching the file. Windows
// has no fork; there this process stands in for the other, which the file system cannot tell
// apart, since nothing of ours has the target open while the new file is written.
void InAnotherProcess(const std::function<void()>& body) {
#ifdef _WIN32
  body();
#else
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
#endif
}

// What a commit may replace, with another program's save landing while the new file is written:
// the other program's file always stays, and nothing of ours is left beside it.
TEST(AtomicFileTest, ACommitReplacesOnlyWhatItsRuleAllows) {
  const auto save = [](const std::string& path) {  // as a spreadsheet saves: beside, then renamed
    return [path] {
      std::ofstream(path + ".saving") << "the other program's";
      fs::rename(path + ".saving", path);
    };
  };
  const auto append = [](const std::string& path) {
    return [path] { std::ofstream(path, std::ios::app) << " and more"; };
  };
  const struct {
    const char* name;
    bool existed;
    bool absentRule;  // else: only over the file as it was at the start
    std::function<std::function<void()>(const std::string&)> meanwhile;
    StaError expected;
  } cases[] = {
      {"OverTheUnchangedFile", true, false, nullptr, StaError::kOk},
      {"OverAFileSavedMeanwhile", true, false, save, StaError::kFileChanged},
      {"OverAFileWrittenMeanwhile", true, false, append, StaError::kFileChanged},
      {"NewWhereNothingIs", false, true, nullptr, StaError::kOk},
      {"NewWhereAFileWasCreatedMeanwhile", false, true, save, StaError::kFileChanged},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const TempDir dir;
    const std::string path = dir.File("terv.csv");
    FileIdentity read;
    if (test.existed) {
      std::ofstream(path) << "ours as read";
      ASSERT_EQ(IdentityOfPath(path, read, nullptr), StaError::kOk);
    }
    AtomicFile file;
    ASSERT_EQ(file.Begin(path, nullptr), StaError::kOk);
    ASSERT_EQ(file.Write("our new contents", nullptr), StaError::kOk);
    if (test.meanwhile) InAnotherProcess(test.meanwhile(path));
    const std::string before = FileBytes(path);
    const CommitRule rule = test.absentRule ? CommitRule::IfAbsent() : CommitRule::Over(read);
    std::string detail;
    EXPECT_EQ(file.Commit(&detail, nullptr, rule), test.expected) << detail;
    EXPECT_EQ(FileBytes(path), test.expected == StaError::kOk ? "our new contents" : before);
    EXPECT_EQ(FilesIn(fs::path(path).parent_path()), 1u);
  }
}

}  // namespace
}  // namespace meresszim::statfile
