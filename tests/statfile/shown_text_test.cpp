// Texts from files and other programs in messages: control characters and bytes that are not
// UTF-8 escaped, everything a reader needs kept.
#include "statfile/shown_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace meresszim::statfile {
namespace {

using namespace std::string_view_literals;

TEST(ShownTextTest, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string_view text;
    const char* shown;
  } cases[] = {
      {"AccentedLetters", "Hőmérséklet – €", "Hőmérséklet – €"},
      {"WindowsPath", "C:\\Adatok\\terv.csv", "C:\\Adatok\\terv.csv"},
      {"ClearScreen", "Kiss\x1b[2JAnna", "Kiss\\x1b[2JAnna"},
      {"LineEndsAndTab", "a\r\nb\tc", "a\\r\\nb\\tc"},
      {"NulAndDelete", "a\0b\x7f"sv, "a\\x00b\\x7f"},
      {"C1Control",
       "a\xc2\x9b"
       "2J",
       "a\\u009b2J"},
      {"RightToLeftOverride",
       "terv\xe2\x80\xae"
       "vsc.exe",
       "terv\\u202evsc.exe"},
      {"NotUtf8", "H\xf5m\xe9rs", "H\\xf5m\\xe9rs"},
      {"CutSequence", "X\xc5", "X\\xc5"},
  };
  for (const auto& test : cases) EXPECT_EQ(ShownText(test.text), test.shown) << test.name;
}

}  // namespace
}  // namespace meresszim::statfile
