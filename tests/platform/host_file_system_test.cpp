#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "temporary_folder.h"

namespace meresszim {
namespace {

using testing::TemporaryFolder;

TEST(MatchesWildcardTest, StarAndQuestionMark) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "", true},
      {"*", "Sugo.chm", true},
      {"*.chm", "Sugo.chm", true},
      {"*.chm", "Sugo.CHM", false},
      {"S?go.*", "Sugo.chm", true},
      {"S?go.*", "Sgo.chm", false},
      {"*o*o*", "Sugo.foo", true},
      {"*.c", "a.c.d", false},
      {"a*b*c", "abcabc", true},
      {"??", "abc", false},
      {"abc", "abc", true},
      {"abc*", "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
  }
}

TEST(HostFileSystemTest, FindFirstFileCountsAnyMatch) {
  const TemporaryFolder folder;
  const auto root = folder.path().string();
  folder.MakeFile("help/Sugo.chm");
  folder.MakeFile("help/Library.chm");
  std::filesystem::create_directories(folder.path() / "empty");
  HostFileSystem files;
  const struct {
    std::string pattern;
    std::optional<std::string> found;
  } cases[] = {
      {root + "/help/Sugo.chm", "Sugo.chm"},
      {root + "//help//Sugo.chm", "Sugo.chm"},
      {root + "/help/sugo.chm", std::nullopt},
      {root + "/help", "help"},
      {root + "/help/", std::nullopt},
      {root + "/help/*.chm", "Library.chm"},
      {root + "/help/S*", "Sugo.chm"},
      {root + "/help/*.txt", std::nullopt},
      {root + "/empty/*", "."},
      {root + "/missing/*", std::nullopt},
      {root + "/h*/Sugo.chm", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.FindFirstFile(c.pattern), c.found) << c.pattern;
  }
}

TEST(HostFileSystemTest, LongPathOfAnExistingPathIsThePathItself) {
  const TemporaryFolder folder;
  const auto file = folder.MakeFile("a~1/b.ocx");
  HostFileSystem files;
  EXPECT_EQ(files.GetLongPathName(file), file);
  EXPECT_EQ(files.GetLongPathName(file + "x"), std::nullopt);
}

}  // namespace
}  // namespace meresszim
