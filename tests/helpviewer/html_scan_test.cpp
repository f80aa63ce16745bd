/*
 * Checks the HTML helpers: title extraction, conversion to plain text, entity decoding and turning
 * raw bytes into text, using accented Hungarian text, markup that must vanish and malformed
 * references that must survive unchanged.
 */
#include "helpviewer/html_scan.h"

#include <gtest/gtest.h>

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

TEST(HtmlScanTest, TitleAndPlainText) {
  const QString html =
      u"<html><head><title> A  mérés &amp; a\n fájl </title><style>p { color: red }</style>"
      "<script>var mérés = 1;</script></head><body><!-- rejtett --><h1>Fejléc</h1><p>Első&nbsp;sor"
      "<br>második &#337; &#x171; &odblac;</p><p>3 &lt; 4</p></body></html>"_s;
  // The title collapses runs of spaces and the newline to one space, trims both ends and decodes
  // the entity.
  EXPECT_EQ(HtmlTitle(html), u"A mérés & a fájl"_s);
  const QString text = HtmlToPlainText(html);
  EXPECT_TRUE(text.contains(u"Fejléc"_s));
  // A non-breaking space stays U+00A0, a br tag becomes a newline, and decimal, hex and named
  // references all decode.
  EXPECT_TRUE(text.contains(u"Első\u00a0sor\nmásodik ő ű ő"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"3 < 4"_s));
  // Style, script and comment bodies are dropped, so none of their words reach the text.
  EXPECT_FALSE(text.contains(u"color"_s));
  EXPECT_FALSE(text.contains(u"var"_s));
  EXPECT_FALSE(text.contains(u"rejtett"_s));
}

TEST(HtmlScanTest, UnknownEntitiesAndStrayCharactersStayAsTheyAre) {
  EXPECT_EQ(DecodeEntities(u"a & b &nincs; &#xZZ; &;"_s), u"a & b &nincs; &#xZZ; &;"_s);
  EXPECT_EQ(HtmlToPlainText(u"a < b <3"_s), u"a < b <3"_s);
}

TEST(HtmlScanTest, LongRunsOfAmpersandsStayAsTheyAre) {
  const QString run(1'000'000, u'&');
  EXPECT_EQ(DecodeEntities(run), run);
  EXPECT_EQ(DecodeEntities(run + u"amp;"_s), run);
  EXPECT_EQ(DecodeEntities(run + u"#x10FFFF; &#00000065;"_s), run.chopped(1) + u"\U0010FFFF A"_s);
  // "#00000065" has nine characters and decodes to A; one more zero makes ten, and the reference
  // is left alone.
  EXPECT_EQ(DecodeEntities(u"&#000000065;"_s), u"&#000000065;"_s) << "a name of ten characters is too long";
}

TEST(HtmlScanTest, DecodesUtf8AndFallsBackToWindows1250) {
  EXPECT_EQ(DecodeTextBytes("Sz\xc3\xa1mol"_ba), u"Számol"_s);
  // "ő" is 0xF5 in Windows-1250, and 0xF5 alone is no valid UTF-8.
  EXPECT_EQ(DecodeTextBytes("Kil\xe9p \xf5"_ba), u"Kilép ő"_s);
  // Where the code page leaves Latin-1 behind, and a byte it leaves undefined.
  EXPECT_EQ(DecodeTextBytes("\x8a\xfb\x9e\x81"_ba), u"Šűž\uFFFD"_s);
  // A lone 0xF5 is no valid UTF-8, so this holds whether the meta tag or the fallback picks the
  // code page.
  EXPECT_EQ(DecodeHtmlBytes("<meta charset=\"windows-1250\"><p>\xf5</p>"_ba),
            u"<meta charset=\"windows-1250\"><p>ő</p>"_s);
}

}  // namespace
}  // namespace meresszim
