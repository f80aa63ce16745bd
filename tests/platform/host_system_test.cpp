/*
 * Checks HostSystem against the real process environment. It sets and clears variables with setenv
 * and unsetenv, then compares ExpandEnvironmentStrings output case by case, and checks the
 * platform reported and the folder of the running test program.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/system_info.h"
#include "support/environment.h"

namespace meresszim {
namespace {

TEST(HostSystemTest, ExpandsSetVariablesAndKeepsTheRest) {
  ::setenv("MERESSZIM_TEST_HELP", "/opt/help", 1);
  ::setenv("MERESSZIM_TEST_EMPTY", "", 1);
  ::unsetenv("MERESSZIM_TEST_UNSET");
  HostSystem system;
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%MERESSZIM_TEST_HELP%/x.chm", "/opt/help/x.chm"},
      {"a%MERESSZIM_TEST_HELP%b%MERESSZIM_TEST_HELP%", "a/opt/helpb/opt/help"},
#ifdef _WIN32
      {"[%MERESSZIM_TEST_EMPTY%]", "[%MERESSZIM_TEST_EMPTY%]"},  // Windows keeps no empty variable
#else
      {"[%MERESSZIM_TEST_EMPTY%]", "[]"},
#endif
      {"%MERESSZIM_TEST_UNSET%/x", "%MERESSZIM_TEST_UNSET%/x"},
      {"100% sure", "100% sure"},
      {"%%", "%%"},
      {"", ""},
  };
  // Each case is expanded on its own, and a %NAME% is replaced only when that variable exists, so
  // unset names, a lone percent sign and "%%" come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(system.ExpandEnvironmentStrings(c.text), c.expanded) << c.text;
}

#ifdef _WIN32
TEST(HostSystemTest, ReportsWindowsNtAndTheProgramsFolder) {
  HostSystem system;
  EXPECT_EQ(system.GetVersionEx().platformId, OsPlatform::WindowsNT);
  EXPECT_GE(system.GetVersionEx().majorVersion, 6u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(system.ProgramFolder()) / "host_system_test.exe"));
}
#else
TEST(HostSystemTest, ReportsANonWindowsPlatformAndTheProgramsFolder) {
  HostSystem system;
  EXPECT_EQ(system.GetVersionEx().platformId, OsPlatform::Posix);
  // The expected folder is resolved through the /proc/self/exe link with canonical, so symbolic
  // links in the path are followed before the comparison.
  EXPECT_EQ(system.ProgramFolder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}
#endif

}  // namespace
}  // namespace meresszim
