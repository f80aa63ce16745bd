// HelpFile: what is read from the help file's topics, contents and index files when first
// asked for, and kept for the file's lifetime: topic titles, the contents and index, the
// A-link names, the word index for full-text search and the text popups.
#include "helpviewer/help_file.h"

#include "helpviewer/chm_archive.h"
#include "helpviewer/html_scan.h"
#include "helpviewer/popup_texts.h"

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// Returns the text after the last "/", or the whole string when there is no slash (lastIndexOf
// gives -1, so mid starts at 0).
QString FileName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Walks the tree depth first, so a keyword matches at any nesting level, and appends topics in
// tree order with duplicates kept. "See Also" targets are gathered only from matching entries that
// list no topics of their own.
void CollectKeyword(const std::vector<SitemapEntry>& entries, const QString& keyword,
                    std::vector<SitemapTopic>& topics, QStringList& seeAlso) {
  for (const SitemapEntry& entry : entries) {
    if (entry.name.compare(keyword, Qt::CaseInsensitive) == 0) {
      topics.insert(topics.end(), entry.topics.begin(), entry.topics.end());
      if (entry.topics.empty() && !entry.seeAlso.isEmpty()) {
        seeAlso.append(entry.seeAlso);
      }
    }
    CollectKeyword(entry.children, keyword, topics, seeAlso);
  }
}

}  // namespace

// Results are cached by the exact storedPath string, so two spellings of one path are cached
// separately. A missing object or one without a title falls back to the file name, and that
// fallback is cached too, so the topic is not read again.
QString HelpFile::TopicTitle(const QString& storedPath) {
  if (const auto found = titles_.constFind(storedPath); found != titles_.cend()) {
    return found.value();
  }
  QString title = HtmlTitle(DecodeHtmlBytes(Read(storedPath).value_or(QByteArray())));
  if (title.isEmpty()) {
    title = FileName(storedPath);
  }
  titles_.insert(storedPath, title);
  return title;
}

// Worked example: a configured "Help.hhc" that resolves is used; an empty or unresolvable one
// falls back to the first archive file ending in the extension. Entries are keyed by stored path,
// so window types sharing one file share one parse. With no such file at all, the empty key holds
// the parse of empty bytes. The returned reference stays valid because std::map nodes do not move
// on later inserts.
const std::vector<SitemapEntry>& HelpFile::Sitemap(const QString& configured, const QString& extension) {
  std::optional<QString> stored = configured.isEmpty() ? std::nullopt : Resolve(configured);
  if (!stored.has_value()) {
    for (const QString& path : archive_->Files()) {
      if (path.endsWith(extension, Qt::CaseInsensitive)) {
        stored = path;
        break;
      }
    }
  }
  const QString key = stored.value_or(QString());
  auto found = sitemaps_.find(key);
  if (found == sitemaps_.end()) {
    const QByteArray bytes = stored.has_value() ? Read(*stored).value_or(QByteArray()) : QByteArray();
    found = sitemaps_.emplace(key, ParseSitemap(DecodeHtmlBytes(bytes))).first;
  }
  return found->second;
}

// The window type's contents file wins over the project's; Index does the same for the index file.
const std::vector<SitemapEntry>& HelpFile::Contents(const WindowType& type) {
  return Sitemap(type.contentsFile.isEmpty() ? system_.contentsFile : type.contentsFile, u".hhc"_s);
}

const std::vector<SitemapEntry>& HelpFile::Index(const WindowType& type) {
  return Sitemap(type.indexFile.isEmpty() ? system_.indexFile : type.indexFile, u".hhk"_s);
}

std::vector<SitemapTopic> HelpFile::KeywordTopics(const WindowType& type, const QString& keyword) {
  const std::vector<SitemapEntry>& index = Index(type);
  std::vector<SitemapTopic> topics;
  QStringList seeAlso;
  // The keyword is trimmed, and topics reached through "See Also" are appended after the direct
  // ones.
  CollectKeyword(index, keyword.trimmed(), topics, seeAlso);
  // One step of "See Also" only, so that two entries pointing at each other cannot loop.
  for (const QString& other : seeAlso) {
    QStringList ignored;
    CollectKeyword(index, other, topics, ignored);
  }
  return topics;
}

// The first call scans every topic for <param name="ALink Name" value="...">. Values are split on
// ";", trimmed and case-folded: " Setup ;;Install" gives the keys "setup" and "install". The map
// is emplaced before the scan, since the lambda writes into it, and TopicTitle fills the title
// cache as a side effect. An unknown name gets an empty vector from value().
std::vector<SitemapTopic> HelpFile::ALinkTopics(const QString& name) {
  if (!alinks_.has_value()) {
    alinks_.emplace();
    for (const QString& topic : Topics()) {
      const QString html = DecodeHtmlBytes(Read(topic).value_or(QByteArray()));
      ForEachTag(html, [this, &topic](const HtmlTag& tag) {
        if (tag.name != u"param" ||
            tag.attributes.value(u"name"_s).compare(u"ALink Name", Qt::CaseInsensitive) != 0) {
          return;
        }
        for (const QString& alink : tag.attributes.value(u"value"_s).split(u';', Qt::SkipEmptyParts)) {
          if (!alink.trimmed().isEmpty()) {
            (*alinks_)[alink.trimmed().toCaseFolded()].push_back({TopicTitle(topic), topic});
          }
        }
      });
    }
  }
  return alinks_->value(name.trimmed().toCaseFolded());
}

// Built once from every topic, in Topics() order, with titles from TopicTitle. Later calls return
// the same object, so the reference stays valid for the HelpFile's lifetime.
const WordIndex& HelpFile::Words() {
  if (!words_.has_value()) {
    words_.emplace();
    for (const QString& topic : Topics()) {
      const QString html = DecodeHtmlBytes(Read(topic).value_or(QByteArray()));
      words_->AddDocument(topic, TopicTitle(topic), HtmlToPlainText(html));
    }
  }
  return *words_;
}

// Each popup text file is parsed once, under its stored path. A path that does not resolve returns
// nullopt without adding a cache entry. An unknown id in a parsed file also gives nullopt.
std::optional<QString> HelpFile::PopupText(const QString& path, std::uint32_t id) {
  const std::optional<QString> stored = Resolve(path);
  if (!stored.has_value()) {
    return std::nullopt;
  }
  auto found = popupFiles_.find(*stored);
  if (found == popupFiles_.end()) {
    found =
        popupFiles_.emplace(*stored, ParsePopupTexts(DecodeTextBytes(Read(*stored).value_or(QByteArray()))))
            .first;
  }
  const auto text = found->second.find(id);
  return text == found->second.end() ? std::nullopt : std::optional<QString>(text->second);
}

}  // namespace meresszim
