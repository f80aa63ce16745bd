// The Windows registry behind Registry, on the real registry (under wine in the Windows build's
// tests): the calls the help class makes, with Hungarian text and the statuses it relies on.
#include "platform/windows_registry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace meresszim {
namespace {

// CTest runs the cases side by side, each in a program of its own: each has a key of its own.
class WindowsRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, std::wstring(key_.begin(), key_.end()).c_str());  // ASCII
  }
  const std::string key_ =
      std::string("Software\\Meresszim tests\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
  WindowsRegistry registry;
};

TEST_F(WindowsRegistryTest, CreatesSetsReadsEnumeratesAndDeletesValues) {
  const auto created = registry.CreateKey(RegistryRoot::CurrentUser, key_, RegistryAccess::AllAccess);
  ASSERT_TRUE(created.ok());
  const std::string folder = std::string("C:\\Mérések\\Súgó\\") + '\0';
  ASSERT_EQ(registry.SetValue(created.value, "Sugo.chm", RegistryValueType::String, folder), RegistryStatus::Success);
  ASSERT_EQ(registry.SetValue(created.value, "szám", RegistryValueType::DWord, std::string("\x2A\0\0\0", 4)),
            RegistryStatus::Success);

  const auto text = registry.QueryValue(created.value, "sugo.chm", 1024);  // names ignore case
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value.type, RegistryValueType::String);
  EXPECT_EQ(text.value.bytes, folder);
  EXPECT_EQ(registry.QueryValue(created.value, "Sugo.chm", 4).status, RegistryStatus::MoreData);

  const auto number = registry.QueryValue(created.value, "szám", 16);
  ASSERT_TRUE(number.ok());
  EXPECT_EQ(number.value.bytes, std::string("\x2A\0\0\0", 4));

  const auto first = registry.EnumValue(created.value, 0, 256);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value.name, "Sugo.chm");
  EXPECT_EQ(first.value.dataSize, folder.size());
  EXPECT_EQ(registry.EnumValue(created.value, 0, 3).status, RegistryStatus::MoreData);
  EXPECT_EQ(registry.EnumValue(created.value, 2, 256).status, RegistryStatus::NoMoreItems);

  EXPECT_EQ(registry.DeleteValue(created.value, "Sugo.chm"), RegistryStatus::Success);
  EXPECT_EQ(registry.QueryValue(created.value, "Sugo.chm", 1024).status, RegistryStatus::NotFound);
  EXPECT_EQ(registry.CloseKey(created.value), RegistryStatus::Success);
  EXPECT_EQ(registry.CloseKey(created.value), RegistryStatus::InvalidHandle);
}

TEST_F(WindowsRegistryTest, TellsMissingKeysAndMissingRights) {
  EXPECT_EQ(registry.OpenKey(RegistryRoot::CurrentUser, "Software\\Meresszim tests\\Nincs", RegistryAccess::QueryValue)
                .status,
            RegistryStatus::NotFound);
  ASSERT_TRUE(registry.CreateKey(RegistryRoot::CurrentUser, key_, RegistryAccess::AllAccess).ok());
  const auto readOnly = registry.OpenKey(RegistryRoot::CurrentUser, key_, RegistryAccess::QueryValue);
  ASSERT_TRUE(readOnly.ok());
  EXPECT_EQ(registry.SetValue(readOnly.value, "x", RegistryValueType::String, std::string("y\0", 2)),
            RegistryStatus::AccessDenied);
}

}  // namespace
}  // namespace meresszim
