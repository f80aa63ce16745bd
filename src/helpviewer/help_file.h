// One compiled help file as the viewer uses it: its topics and other files, its own settings
// (#SYSTEM), window types (#WINDOWS), context numbers (#IVB), contents and index files, the
// A-link names in its topics, its text popups, and the word index for full-text search.
// help_file.cpp opens the file, reads its binary objects once (chm_internal_files.h) and
// answers the questions about paths, window types and context numbers; help_file_caches.cpp
// reads the rest from the topics when first asked for and keeps it.
#pragma once

#include "helpviewer/chm_internal_files.h"
#include "helpviewer/sitemap.h"
#include "helpviewer/word_index.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace meresszim {

class ChmArchive;

class HelpFile final {
 public:
  // nullptr when the file is missing, unreadable or no compiled help file.
  static std::shared_ptr<HelpFile> Open(const QByteArray& nativePath);

  ~HelpFile();
  HelpFile(const HelpFile&) = delete;
  HelpFile& operator=(const HelpFile&) = delete;

  const QString& FilePath() const { return filePath_; }
  // The project's title, else the file's name.
  QString Title() const;
  // The language the help is written in (its project's "Language"), by which its index is
  // sorted; the user's locale when the file does not say or names a language we do not know.
  QLocale Language() const;

  // The stored path ("/dir/topic.htm") of a path inside the file, written with or without a
  // leading "/", with "\" or "/", in any letter case; a "#anchor" is kept. nullopt when the
  // file holds no such object.
  std::optional<QString> Resolve(QStringView path) const;
  std::optional<QByteArray> Read(const QString& storedPath) const;

  // The topics: the HTML files of the help file.
  QStringList Topics() const;
  QString TopicTitle(const QString& storedPath);

  // The window type of that name (letter case ignored), or the file's default window type
  // when name is empty; nullopt when there is none.
  std::optional<WindowType> FindWindowType(const QString& name) const;

  // The topic a window opens on: the window type's default topic or home, else the project's
  // default topic, else the first topic. nullopt when none of them exists in the file.
  std::optional<QString> DefaultTopic(const WindowType& type) const;
  std::optional<QString> Home(const WindowType& type) const;

  // The topic mapped to a context number by the project's [ALIAS] and [MAP] sections.
  std::optional<QString> TopicForContext(std::uint32_t id) const;

  const std::vector<SitemapEntry>& Contents(const WindowType& type);
  const std::vector<SitemapEntry>& Index(const WindowType& type);

  // Topics listed under a keyword of the index (letter case ignored, any nesting level).
  std::vector<SitemapTopic> KeywordTopics(const WindowType& type, const QString& keyword);
  // Topics that carry an A-link name in an "ALink Name" object parameter.
  std::vector<SitemapTopic> ALinkTopics(const QString& name);

  const WordIndex& Words();

  // Text number id of the popup text file at path inside the help file.
  std::optional<QString> PopupText(const QString& path, std::uint32_t id);

 private:
  HelpFile(std::unique_ptr<ChmArchive> archive, QString filePath);
  std::optional<QString> ResolveSuffix(QStringView path) const;
  const std::vector<SitemapEntry>& Sitemap(const QString& configured, const QString& extension);

  std::unique_ptr<ChmArchive> archive_;
  QString filePath_;
  QHash<QString, QString> storedByLowerPath_;
  QByteArray strings_;  // #STRINGS, which the window types and context numbers point into
  SystemSettings system_;
  std::vector<WindowType> windowTypes_;
  std::map<std::uint32_t, std::uint32_t> contextTopics_;  // context number to #STRINGS offset

  std::map<QString, std::vector<SitemapEntry>> sitemaps_;
  std::optional<QHash<QString, std::vector<SitemapTopic>>> alinks_;
  std::optional<WordIndex> words_;
  std::map<QString, std::map<std::uint32_t, QString>> popupFiles_;
  QHash<QString, QString> titles_;
};

}  // namespace meresszim
