/*
 * Checks the wildcard matcher, and the host file system's FindFirstFile and GetLongPathName,
 * against real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

// The pattern must cover the whole name, and letter case must match. A star may stand for nothing,
// and a question mark for exactly one character.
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

// FindFirstFile returns only the name of one match, or nothing. Empty parts passed to JoinPath are
// dropped, but a trailing empty part makes the pattern name no entry. Wildcards work only in the
// last component. Among the two .chm files, "Library.chm" is expected, and an empty folder matched
// with "*" yields ".".
TEST(HostFileSystemTest, FindFirstFileCountsAnyMatch) {
  const TempDir folder;
  const auto root = folder.Path();
  folder.MakeFile("help/Sugo.chm");
  folder.MakeFile("help/Library.chm");
  std::filesystem::create_directories(folder.Path("empty"));
  HostFileSystem files;
  const struct {
    std::string pattern;
    std::optional<std::string> found;
  } cases[] = {
      {JoinPath(root, "help", "Sugo.chm"), "Sugo.chm"},
      {JoinPath(root, "", "help", "", "Sugo.chm"), "Sugo.chm"},
#ifdef _WIN32
      {JoinPath(root, "help", "sugo.chm"), "Sugo.chm"},  // Windows' names ignore letter case
#else
      {JoinPath(root, "help", "sugo.chm"), std::nullopt},
#endif
      {JoinPath(root, "help"), "help"},
      {JoinPath(root, "help", ""), std::nullopt},
      {JoinPath(root, "help", "*.chm"), "Library.chm"},
      {JoinPath(root, "help", "S*"), "Sugo.chm"},
      {JoinPath(root, "help", "*.txt"), std::nullopt},
      {JoinPath(root, "empty", "*"), "."},
      {JoinPath(root, "missing", "*"), std::nullopt},
      {JoinPath(root, "h*", "Sugo.chm"), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.FindFirstFile(c.pattern), c.found) << c.pattern;
  }
}

// The "~1" in the folder name is not expanded: a path that exists comes back unchanged, and one
// that does not exist gives no result.
TEST(HostFileSystemTest, LongPathOfAnExistingPathIsThePathItself) {
  const TempDir folder;
  const auto file = folder.MakeFile("a~1/b.ocx");
  HostFileSystem files;
  EXPECT_EQ(files.GetLongPathName(file), file);
  EXPECT_EQ(files.GetLongPathName(file + "x"), std::nullopt);
}

}  // namespace
}  // namespace meresszim
