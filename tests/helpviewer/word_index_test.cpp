/*
 * Checks WordIndex search over three small documents added in SetUp. Query words match indexed
 * words by their beginning, ignoring letter case and accents; every query word must match, hits
 * with more matches come first, and a titles-only search ignores the bodies.
 */
#include "helpviewer/word_index.h"

#include <gtest/gtest.h>

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// Keeps the hits in their returned order, so comparing lists also checks the ranking.
QStringList Paths(const std::vector<WordIndex::Hit>& hits) {
  QStringList paths;
  for (const WordIndex::Hit& hit : hits) {
    paths.append(hit.path);
  }
  return paths;
}

class WordIndexTest : public testing::Test {
 protected:
  void SetUp() override {
    // /a.htm holds "mérés" in its title and three times in its body, /b.htm only "Mérési" once,
    // which is why /a.htm ranks first below.
    index_.AddDocument(u"/a.htm"_s, u"Egyedi mérés"_s, u"A Számol gomb elvégzi a mérést. Mérés, mérés."_s);
    index_.AddDocument(u"/b.htm"_s, u"Sorozat"_s, u"Mérési sorozat tervfájlból; a Start gomb."_s);
    index_.AddDocument(u"/c.htm"_s, u"Üzenetek"_s, u"Hibás adat: a faktor értéke 12,5 vagy 240."_s);
  }
  WordIndex index_;
};

TEST_F(WordIndexTest, FindsWordsByTheirBeginningInAnyLetterCase) {
  EXPECT_EQ(Paths(index_.Search(u"GOMB"_s)), (QStringList{u"/a.htm"_s, u"/b.htm"_s}));
  // "mérés" finds /b.htm through "Mérési", since words match by their beginning.
  EXPECT_EQ(Paths(index_.Search(u"mérés"_s)), (QStringList{u"/a.htm"_s, u"/b.htm"_s}));
  EXPECT_EQ(Paths(index_.Search(u"ÉRTÉK"_s)), (QStringList{u"/c.htm"_s}));
  EXPECT_EQ(Paths(index_.Search(u"240"_s)), (QStringList{u"/c.htm"_s}));
}

TEST_F(WordIndexTest, EveryWordMustMatchAndMostHitsComeFirst) {
  EXPECT_EQ(Paths(index_.Search(u"start gomb"_s)), (QStringList{u"/b.htm"_s}));
  EXPECT_TRUE(index_.Search(u"start hibás"_s).empty());
  const std::vector<WordIndex::Hit> hits = index_.Search(u"mérés"_s);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_GT(hits[0].score, hits[1].score);
  EXPECT_EQ(hits[0].title, u"Egyedi mérés"_s);
}

TEST_F(WordIndexTest, TitlesOnly) {
  EXPECT_EQ(Paths(index_.Search(u"sorozat"_s, true)), (QStringList{u"/b.htm"_s}));
  EXPECT_TRUE(index_.Search(u"gomb"_s, true).empty());
}

TEST_F(WordIndexTest, EmptyOrPunctuationQueryFindsNothing) {
  EXPECT_TRUE(index_.Search(QString()).empty());
  EXPECT_TRUE(index_.Search(u" ,.; "_s).empty());
  // Words splits on anything that is not a letter or digit, lowercases and drops accents; "12,5"
  // therefore becomes the two words "12" and "5".
  EXPECT_EQ(WordIndex::Words(u"Fájl-megnyitás, 12,5!"_s),
            (QStringList{u"fajl"_s, u"megnyitas"_s, u"12"_s, u"5"_s}));
}

TEST_F(WordIndexTest, AccentsAndCaseDoNotCount) {
  index_.AddDocument(u"/d.htm"_s, u"Az eredményfájl"_s, u"Ősszel ÜRÍTSÜK a fűtőtestet."_s);
  const struct {
    QString query;
    QStringList paths;
  } cases[] = {
      {u"eredmenyfajl"_s, {u"/d.htm"_s}}, {u"EREDMÉNYFÁJL"_s, {u"/d.htm"_s}},
      {u"Eredményfajl"_s, {u"/d.htm"_s}}, {u"osszel uritsuk futotestet"_s, {u"/d.htm"_s}},
      {u"hibas ertek"_s, {u"/c.htm"_s}},  {u"meres"_s, {u"/a.htm"_s, u"/b.htm"_s}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Paths(index_.Search(c.query)), c.paths) << c.query.toStdString();
  }
}

}  // namespace
}  // namespace meresszim
