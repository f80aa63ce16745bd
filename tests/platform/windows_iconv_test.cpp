// The iconv that the Windows build gives ReadStat, over the Windows code pages: the encodings
// SPSS and Stata files name, Hungarian text both ways, and iconv's own failures.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

struct Converted {
  size_t result = 0;
  int error = 0;
  std::string text;
  size_t left = 0;
};

Converted Convert(const char* to, const char* from, const std::string& input, size_t room = 256) {
  const iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  std::string output(room, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = room;
  errno = 0;
  Converted converted;
  converted.result = iconv(cd, &in, &inLeft, &out, &outLeft);
  converted.error = errno;
  converted.text = output.substr(0, room - outLeft);
  converted.left = inLeft;
  iconv_close(cd);
  return converted;
}

TEST(WindowsIconv, ConvertsHungarianTextBetweenUtf8AndTheWindowsCodePages) {
  const std::string utf8 = "Hőmérséklet űrtartalom";
  const std::string cp1250 = "H\xF5m\xE9rs\xE9klet \xFBrtartalom";
  EXPECT_EQ(Convert("UTF-8", "WINDOWS-1250", cp1250).text, utf8);
  EXPECT_EQ(Convert("WINDOWS-1250", "UTF-8", utf8).text, cp1250);
  EXPECT_EQ(Convert("UTF-8", "CP1250", cp1250).text, utf8);
  EXPECT_EQ(Convert("UTF-8", "ISO-8859-2", cp1250).text, utf8);
  EXPECT_EQ(Convert("UTF-8", "WINDOWS-1252", "\xE9").text, "é");
}

TEST(WindowsIconv, ReportsIconvsOwnFailures) {
  // Cut inside the last character: what precedes it, and EINVAL, as ReadStat expects.
  const Converted cut = Convert("UTF-8", "UTF-8", std::string("ab\xC5", 3));
  EXPECT_EQ(cut.result, static_cast<size_t>(-1));
  EXPECT_EQ(cut.error, EINVAL);
  EXPECT_EQ(cut.text, "ab");
  EXPECT_EQ(cut.left, 1u);

  EXPECT_EQ(Convert("UTF-8", "UTF-8", "\xFF\xFE\xFD\xFC").error, EILSEQ);
  EXPECT_EQ(Convert("WINDOWS-1252", "UTF-8", "ő").error, EILSEQ);  // no ő in Western European
  EXPECT_EQ(Convert("UTF-8", "WINDOWS-1250", "H\xF5m\xE9rs\xE9klet", 4).error, E2BIG);
  EXPECT_EQ(iconv_open("UTF-8", "NO-SUCH-ENCODING"), reinterpret_cast<iconv_t>(-1));
}

}  // namespace
