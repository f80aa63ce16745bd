// libFuzzer target for the help viewer's readers of text from help files. Every input goes
// through all of them, the way the viewer meets it: decoded as an HTML file for the sitemap,
// the tags, the title and the plain text; decoded as a text file for the popup texts; the
// plain text and the popups indexed and searched; and the bytes up to the first NUL taken as
// HtmlHelpA's file argument. No widgets are made.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "helpviewer/help_viewer.h"
#include "helpviewer/html_scan.h"
#include "helpviewer/popup_texts.h"
#include "helpviewer/sitemap.h"
#include "helpviewer/word_index.h"

namespace {

using namespace meresszim;
using namespace Qt::StringLiterals;

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

void CheckSitemap(const std::vector<SitemapEntry>& entries, int depth) {
  for (const SitemapEntry& entry : entries) {
    Require(depth <= kMaxSitemapDepth && !entry.name.isEmpty());
    CheckSitemap(entry.children, depth + 1);
  }
}

void CheckHits(const std::vector<WordIndex::Hit>& hits) {
  for (std::size_t i = 0; i < hits.size(); ++i) {
    Require(hits[i].score > 0);
    Require(i == 0 || hits[i - 1].score >= hits[i].score);
  }
}

bool Finds(const std::vector<WordIndex::Hit>& hits, const QString& path) {
  return std::any_of(hits.begin(), hits.end(),
                     [&path](const WordIndex::Hit& hit) { return hit.path == path; });
}

void CheckHtml(const QString& html, WordIndex& index) {
  CheckSitemap(ParseSitemap(html), 1);
  ForEachTag(html, [](const HtmlTag& tag) { Require(!tag.name.isEmpty() && tag.name != u"/"); });
  // Every entity is longer than the text it stands for.
  Require(DecodeEntities(html).size() <= html.size());

  const QString title = HtmlTitle(html);
  const QString text = HtmlToPlainText(html);
  const QString path = u"/input.htm"_s;
  index.AddDocument(path, title, text);
  const QStringList words = WordIndex::Words(text);
  for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 16); ++i) {
    const std::vector<WordIndex::Hit> hits = index.Search(words.at(i));
    CheckHits(hits);
    Require(Finds(hits, path));
  }
  if (!WordIndex::Words(title).isEmpty()) {
    const std::vector<WordIndex::Hit> hits = index.Search(title, true);
    CheckHits(hits);
    Require(Finds(hits, path));
  }
}

void CheckPopupTexts(const QString& fileText, WordIndex& index) {
  for (const auto& [number, text] : ParsePopupTexts(fileText)) {
    Require(!text.isEmpty() && !text.startsWith(u'\n') && !text.endsWith(u'\n'));
    index.AddDocument(u"/popup/"_s + QString::number(number), QString(), text);
  }
}

void CheckHelpTarget(const std::string& argument) {
  const HelpTarget target = ParseHelpTarget(argument.c_str());
  Require(target.file.size() <= qsizetype(std::strlen(argument.c_str())));
  Require(!target.window.contains(u'/') && !target.window.contains(u'\\'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  WordIndex index;
  CheckPopupTexts(DecodeTextBytes(bytes), index);
  CheckHtml(DecodeHtmlBytes(bytes), index);
  CheckHelpTarget(std::string(bytes.constData(), size));
  return 0;
}
