// Whole-file replacement: the new file appears whole with the old one's permissions, a failure
// leaves the old file and no temporary, and temporaries of killed writers are cleaned up.
#include "statfile/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

namespace fs = std::filesystem;

std::size_t FilesIn(const std::string& folder) {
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

}  // namespace
}  // namespace meresszim::statfile
