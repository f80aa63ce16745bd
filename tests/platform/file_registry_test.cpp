/*
 * Exercises a registry kept in a text file, with the calls and statuses of the Windows registry.
 * Keys are made or opened under a root and given handles with access rights; values are set,
 * listed, read and deleted through those handles. Each change is written to the file, and a second
 * instance on the same file reads it back. The tests also cover how a damaged or unwritable store
 * behaves, where the default file lives, and how a bad line in the file is reported.
 */
#include "platform/file_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/temp_dir.h"
#include "support/environment.h"

namespace meresszim {
namespace {

using namespace std::string_literals;

constexpr const char* HelpKey = "Software\\Microsoft\\Windows\\HTML Help";

class FileRegistryTest : public ::testing::Test {
 protected:
  // Opens or creates a key under LocalMachine; a failure is recorded by EXPECT_TRUE without
  // stopping the test. The handle it returns must be closed through the registry.
  RegistryKeyHandle Create(const char* path, RegistryAccessMask access = RegistryAccess::AllAccess) {
    const auto created = registry.CreateKey(RegistryRoot::LocalMachine, path, access);
    EXPECT_TRUE(created.ok());
    return created.value;
  }

  TempDir folder;
  // Members are initialised in declaration order, so "folder" exists before "file" is built from
  // it, and "file" before "registry". The "config" folder does not exist yet, so the first write
  // has to create it.
  std::filesystem::path file = folder.Path("config", "registry.txt");
  FileRegistry registry{file};
};

TEST_F(FileRegistryTest, StoresValuesInTheFileForEveryInstance) {
  const auto key = Create(HelpKey);
  // Each data string carries its terminating null, as the Windows calls expect; the file records
  // the text without it.
  EXPECT_EQ(registry.SetValue(key, "Sugo.chm", RegistryValueType::String, "/opt/help/\0"s),
            RegistryStatus::Success);
  EXPECT_EQ(registry.SetValue(key, "", RegistryValueType::ExpandString, "%HOME%\0"s),
            RegistryStatus::Success);
  // Value names match without regard to case. This call replaces the data of "Sugo.chm", but the
  // file keeps the first spelling of the name.
  EXPECT_EQ(registry.SetValue(key, "SUGO.CHM", RegistryValueType::String, "/srv/\0"s),
            RegistryStatus::Success);
  EXPECT_EQ(registry.CloseKey(key), RegistryStatus::Success);
  // An empty value name is written as "@", and each value type has its own prefix.
  EXPECT_EQ(FileBytes(file.string()),
            "# meresszim platform registry; format: docs/registry-format.md\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help]\n"
            "\"Sugo.chm\"=sz:\"/srv/\"\n"
            "@=expand_sz:\"%HOME%\"\n");
  // Only the finished file is left in the folder, which shows that the write goes to a temporary
  // file that is then renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "the temporary file is renamed into place";

  FileRegistry other(file);
  // A second instance reads the same file. Key paths also match without regard to case.
  const auto opened = other.OpenKey(RegistryRoot::LocalMachine, "software\\microsoft\\WINDOWS\\html help",
                                    RegistryAccess::QueryValue);
  ASSERT_TRUE(opened.ok());
  const auto first = other.EnumValue(opened.value, 0, 2048);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value.name, "Sugo.chm");
  EXPECT_EQ(first.value.type, RegistryValueType::String);
  // The data size is 6: the five characters of "/srv/" and the null.
  EXPECT_EQ(first.value.dataSize, 6u);
  // Values are listed in the order they were first set, with the unnamed value second.
  EXPECT_EQ(other.EnumValue(opened.value, 1, 2048).value.name, "");
  EXPECT_EQ(other.EnumValue(opened.value, 2, 2048).status, RegistryStatus::NoMoreItems);
  const auto data = other.QueryValue(opened.value, "sugo.chm", 6);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data.value.bytes, "/srv/\0"s);
  // A buffer one byte short of the 6 needed gives MoreData instead of truncated data.
  EXPECT_EQ(other.QueryValue(opened.value, "sugo.chm", 5).status, RegistryStatus::MoreData);
  EXPECT_EQ(other.QueryValue(opened.value, "", 100).value.type, RegistryValueType::ExpandString);
}

// Only the help key is listed in the file, but the root (the empty path) and every key above it
// open too, each with no values. A prefix of a key name such as "Soft" is not a key, and the
// CurrentUser root holds nothing.
TEST_F(FileRegistryTest, KeysExistWhenListedOrAboveAListedKey) {
  registry.CloseKey(Create(HelpKey));
  for (const char* path : {"", "Software", "SOFTWARE\\Microsoft", HelpKey}) {
    SCOPED_TRACE(path);
    const auto opened = registry.OpenKey(RegistryRoot::LocalMachine, path, RegistryAccess::QueryValue);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(registry.EnumValue(opened.value, 0, 2048).status, RegistryStatus::NoMoreItems);
    EXPECT_EQ(registry.CloseKey(opened.value), RegistryStatus::Success);
  }
  EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Soft", RegistryAccess::QueryValue).status,
            RegistryStatus::NotFound);
  EXPECT_EQ(registry.OpenKey(RegistryRoot::CurrentUser, "Software", RegistryAccess::QueryValue).status,
            RegistryStatus::NotFound);
  // A doubled backslash leaves an empty key name in the path, which is rejected as
  // InvalidParameter rather than NotFound.
  EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "Software\\\\Microsoft", RegistryAccess::QueryValue)
                .status,
            RegistryStatus::InvalidParameter);
}

TEST_F(FileRegistryTest, ChecksHandlesAccessRightsAndBuffers) {
  // A handle with only SetValue rights can write and delete values, but it cannot list or read
  // them.
  const auto writeOnly = Create(HelpKey, RegistryAccess::SetValue);
  EXPECT_EQ(registry.SetValue(writeOnly, std::string(10, 'n'), RegistryValueType::String, "x\0"s),
            RegistryStatus::Success);
  EXPECT_EQ(registry.EnumValue(writeOnly, 0, 2048).status, RegistryStatus::AccessDenied);
  EXPECT_EQ(registry.QueryValue(writeOnly, "nnnnnnnnnn", 10).status, RegistryStatus::AccessDenied);

  const auto readOnly =
      registry.OpenKey(RegistryRoot::LocalMachine, HelpKey, RegistryAccess::QueryValue).value;
  EXPECT_EQ(registry.SetValue(readOnly, "y", RegistryValueType::String, "y\0"s),
            RegistryStatus::AccessDenied);
  EXPECT_EQ(registry.DeleteValue(readOnly, "nnnnnnnnnn"), RegistryStatus::AccessDenied);
  // The buffer for a value name counts characters plus a null: the ten-letter name needs 11.
  EXPECT_EQ(registry.EnumValue(readOnly, 0, 10).status, RegistryStatus::MoreData)
      << "ten characters and a null";
  EXPECT_EQ(registry.EnumValue(readOnly, 0, 11).status, RegistryStatus::Success);

  // Deleting also matches the name without regard to case, so the upper-case spelling removes the
  // value and a second delete finds nothing.
  EXPECT_EQ(registry.DeleteValue(writeOnly, "NNNNNNNNNN"), RegistryStatus::Success);
  EXPECT_EQ(registry.DeleteValue(writeOnly, "nnnnnnnnnn"), RegistryStatus::NotFound);
  EXPECT_EQ(registry.CloseKey(writeOnly), RegistryStatus::Success);
  // A handle is dead after its first close: closing it again or using it gives InvalidHandle.
  EXPECT_EQ(registry.CloseKey(writeOnly), RegistryStatus::InvalidHandle);
  EXPECT_EQ(registry.EnumValue(writeOnly, 0, 2048).status, RegistryStatus::InvalidHandle);
  EXPECT_EQ(registry.CloseKey(readOnly), RegistryStatus::Success);
}

TEST_F(FileRegistryTest, ScopedKeyClosesOnEveryPath) {
  const auto handle = Create(HelpKey);
  { OpenRegistryKey key(registry, handle); }
  EXPECT_EQ(registry.CloseKey(handle), RegistryStatus::InvalidHandle);

  OpenRegistryKey key(registry, Create(HelpKey));
  EXPECT_EQ(key.Close(), RegistryStatus::Success);
  // After Close(), handle() still returns the old value, but that handle is already closed.
  EXPECT_EQ(registry.CloseKey(key.handle()), RegistryStatus::InvalidHandle);
}

// The store has a line that cannot be parsed. Reads and writes both fail with StorageFailure, and
// the bytes on disk stay as they were.
TEST_F(FileRegistryTest, UnreadableStoreFailsEveryCallAndIsNeverOverwritten) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "[HKEY_LOCAL_MACHINE\\A]\nbroken line\n";
  EXPECT_EQ(registry.OpenKey(RegistryRoot::LocalMachine, "A", RegistryAccess::QueryValue).status,
            RegistryStatus::StorageFailure);
  EXPECT_EQ(registry.CreateKey(RegistryRoot::LocalMachine, "B", RegistryAccess::AllAccess).status,
            RegistryStatus::StorageFailure);
  EXPECT_EQ(FileBytes(file.string()), "[HKEY_LOCAL_MACHINE\\A]\nbroken line\n");

  // A store whose folder cannot be made reads as empty but cannot be written.
  const auto blocker = folder.MakeFile("blocker");
  // The store's parent is a regular file, so its folder can never be created.
  FileRegistry blocked(std::filesystem::path(blocker) / "registry.txt");
  // The missing store reads as an empty registry, so opening the root succeeds.
  EXPECT_EQ(blocked.OpenKey(RegistryRoot::LocalMachine, "", RegistryAccess::QueryValue).status,
            RegistryStatus::Success);
  EXPECT_EQ(blocked.CreateKey(RegistryRoot::LocalMachine, "B", RegistryAccess::AllAccess).status,
            RegistryStatus::StorageFailure);
}

// A handle opened before the store file was deleted still closes normally. Value calls through it
// report NotFound, because its key is gone.
TEST_F(FileRegistryTest, ValueCallsOnADeletedKeyFail) {
  const auto key = Create(HelpKey);
  std::filesystem::remove(file);
  EXPECT_EQ(registry.EnumValue(key, 0, 2048).status, RegistryStatus::NotFound);
  EXPECT_EQ(registry.SetValue(key, "x", RegistryValueType::String, "x\0"s), RegistryStatus::NotFound);
  EXPECT_EQ(registry.CloseKey(key), RegistryStatus::Success);
}

// Sets an environment variable for one scope.
class ScopedVariable final {
 public:
  // Only the pointer to the name is kept, so the name must outlive this object. The previous
  // value, if any, is copied so that it can be put back.
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_saved = old;
    ::setenv(name, value, 1);
  }
  // Restores the saved value, or removes a variable that did not exist before.
  ~ScopedVariable() {
    if (m_saved) {
      ::setenv(m_name, m_saved->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_saved;
};

// An absolute XDG_CONFIG_HOME is used as the configuration folder. A relative one is ignored, and
// the folder falls back to HOME plus ".config".
TEST(DefaultRegistryFileTest, LivesInTheUsersConfigurationFolder) {
  const ScopedVariable home("HOME", "/home/tester");
  {
    const ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DefaultRegistryFile(), std::filesystem::path("/cfg/meresszim/registry.txt"));
  }
  // The inner variable's destructor has already restored the earlier state, so this one sets the
  // variable over it again.
  const ScopedVariable config("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(DefaultRegistryFile(), std::filesystem::path("/home/tester/.config/meresszim/registry.txt"));
}

TEST_F(FileRegistryTest, ADamagedFileIsNamedWithItsBadLine) {
  // A store that does not exist yet reports no problem.
  EXPECT_EQ(RegistryFileProblem(file), "");  // none yet
  std::filesystem::create_directories(file.parent_path());
  // The third line opens a section header that is never closed.
  std::ofstream(file) << "# meresszim platform registry\n\n[HKEY_CURRENT_USER\\Software\\Meresszim\n";
  const std::string problem = RegistryFileProblem(file);
  // The report begins with the file's path and the number of the bad line, here ":3: ".
  EXPECT_EQ(problem.rfind(file.string() + ":3: ", 0), 0u) << problem;
}

}  // namespace
}  // namespace meresszim
