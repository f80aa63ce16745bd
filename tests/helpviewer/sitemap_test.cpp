/*
 * Tests the sitemap parser on contents and index markup built with Entry and Param: lists nesting
 * into children, several topics per entry, See Also links, broken input and the depth limit. Each
 * test walks the returned tree of SitemapEntry values level by level and checks names, topics and
 * children.
 */
#include "helpviewer/sitemap.h"

#include <gtest/gtest.h>

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// Wraps parameter tags in a list item whose object has the sitemap type, the kind the tests expect
// to become an entry.
QString Entry(const QString& params) {
  return u"<LI><OBJECT type=\"text/sitemap\">"_s + params + u"</OBJECT>"_s;
}
// Builds one quoted param tag; values go in as written, so entities such as &amp; reach the parser
// undecoded.
QString Param(const QString& name, const QString& value) {
  return u"<param name=\""_s + name + u"\" value=\""_s + value + u"\">"_s;
}

TEST(SitemapTest, ReadsNestedContents) {
  // The leading site properties object carries a Name but yields no entry, each inner UL nests
  // under the entry before it, and the last entry uses unquoted attribute values.
  const QString html =
      u"<HTML><BODY><OBJECT type=\"text/site properties\">"_s + Param(u"Name"_s, u"nem tétel"_s) +
      u"</OBJECT><UL>"_s + Entry(Param(u"Name"_s, u"Könyv"_s) + Param(u"Local"_s, u"a.htm"_s)) + u"<UL>"_s +
      Entry(Param(u"Name"_s, u"Lap &amp; társa"_s) + Param(u"Local"_s, u"b/c.htm#x"_s)) + u"<UL>"_s +
      Entry(Param(u"Name"_s, u"Mély"_s) + Param(u"Local"_s, u"d.htm"_s)) + u"</UL></UL>"_s +
      Entry(u"<param name=Name value=Második><param name=Local value=e.htm>"_s) + u"</UL></BODY></HTML>"_s;
  const std::vector<SitemapEntry> entries = ParseSitemap(html);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, u"Könyv"_s);
  ASSERT_EQ(entries[0].topics.size(), 1u);
  EXPECT_EQ(entries[0].topics[0].local, u"a.htm"_s);
  ASSERT_EQ(entries[0].children.size(), 1u);
  // The name comes back with &amp; decoded, while the Local value keeps its #x anchor.
  EXPECT_EQ(entries[0].children[0].name, u"Lap & társa"_s);
  EXPECT_EQ(entries[0].children[0].topics[0].local, u"b/c.htm#x"_s);
  ASSERT_EQ(entries[0].children[0].children.size(), 1u);
  EXPECT_EQ(entries[0].children[0].children[0].name, u"Mély"_s);
  EXPECT_EQ(entries[1].name, u"Második"_s);
  EXPECT_EQ(entries[1].topics[0].local, u"e.htm"_s);
}

TEST(SitemapTest, ReadsIndexEntriesWithSeveralTopicsAndSeeAlso) {
  // The first Name names the entry; each later Name is a topic title paired with the Local after
  // it, and an entry with only See Also has no topics.
  const QString html =
      u"<ul>"_s +
      Entry(Param(u"Name"_s, u"fájl"_s) + Param(u"Name"_s, u"Eredményfájl"_s) +
            Param(u"Local"_s, u"r.htm"_s) + Param(u"Name"_s, u"Tervfájl"_s) + Param(u"Local"_s, u"d.htm"_s)) +
      Entry(Param(u"Name"_s, u"adatfájl"_s) + Param(u"See Also"_s, u"fájl"_s)) + u"</ul>"_s;
  const std::vector<SitemapEntry> entries = ParseSitemap(html);
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(entries[0].topics.size(), 2u);
  EXPECT_EQ(entries[0].topics[0].title, u"Eredményfájl"_s);
  EXPECT_EQ(entries[0].topics[0].local, u"r.htm"_s);
  EXPECT_EQ(entries[0].topics[1].title, u"Tervfájl"_s);
  EXPECT_EQ(entries[0].topics[1].local, u"d.htm"_s);
  EXPECT_TRUE(entries[1].topics.empty());
  EXPECT_EQ(entries[1].seeAlso, u"fájl"_s);
}

TEST(SitemapTest, SurvivesBrokenInput) {
  // Stray closing lists, a tag cut off inside a param and an object without parameters all yield
  // no entries.
  for (const QString& html : {u"</ul></ul><li>"_s, u"<ul><ul><object type=\"text/sitemap\"><param name="_s,
                              u"<ul><li><object type=\"text/sitemap\"></object>"_s, QString()}) {
    EXPECT_TRUE(ParseSitemap(html).empty()) << html.toStdString();
  }
  // A list that opens before any entry keeps its entries at the top.
  const std::vector<SitemapEntry> entries = ParseSitemap(u"<ul><ul>"_s + Entry(Param(u"Name"_s, u"x"_s)));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u"x"_s);
}

TEST(SitemapTest, DeepNestingStopsAtTheDepthLimit) {
  // Every reader of the tree recurses once per level, and so does destroying it.
  constexpr int kLists = 10'000;
  QString html;
  // Each pass opens one more list and puts one entry in it, so without a limit entry i would sit
  // at depth i + 1.
  for (int i = 0; i < kLists; ++i) {
    html += u"<UL>"_s + Entry(Param(u"Name"_s, QString::number(i)));
  }
  const std::vector<SitemapEntry> entries = ParseSitemap(html);
  int depth = 0;
  const std::vector<SitemapEntry>* level = &entries;
  const std::vector<SitemapEntry>* deepest = level;
  // Follows the first child down while a level is non-empty; depth ends as the count of non-empty
  // levels and deepest points at the last of them.
  for (; !level->empty(); level = &level->front().children) {
    ++depth;
    deepest = level;
  }
  EXPECT_EQ(depth, kMaxSitemapDepth);
  // Levels 1 to kMaxSitemapDepth - 1 hold one entry each; the deepest level takes entries
  // kMaxSitemapDepth - 1 through 9999, which is 10000 - kMaxSitemapDepth + 1 of them.
  ASSERT_EQ(deepest->size(), static_cast<std::size_t>(kLists - kMaxSitemapDepth + 1))
      << "the entries of deeper lists stay at the deepest level";
  EXPECT_EQ(deepest->front().name, QString::number(kMaxSitemapDepth - 1));
  EXPECT_EQ(deepest->back().name, QString::number(kLists - 1));
}

}  // namespace
}  // namespace meresszim
