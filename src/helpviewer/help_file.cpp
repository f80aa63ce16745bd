// HelpFile: opening a help file, finding the objects stored in it, and what its binary
// objects say about window types, default topics and context numbers. What is read from the
// topics, contents and index files when first asked for is in help_file_caches.cpp.
#include "helpviewer/help_file.h"

#include "helpviewer/chm_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// Only the extension decides, with letter case ignored: "/Intro.HTM" and "/a.html" are topics,
// "/a.htmx" is not.
bool IsTopicPath(const QString& path) {
  return path.endsWith(u".htm", Qt::CaseInsensitive) || path.endsWith(u".html", Qt::CaseInsensitive);
}

}  // namespace

// Fails exactly when ChmArchive::Open fails. The raw native bytes go to the archive, while
// FilePath() keeps them decoded with QFile::decodeName. The constructor is private, so the
// shared_ptr is built from new rather than make_shared.
std::shared_ptr<HelpFile> HelpFile::Open(const QByteArray& nativePath) {
  std::unique_ptr<ChmArchive> archive = ChmArchive::Open(nativePath);
  if (!archive) {
    return nullptr;
  }
  return std::shared_ptr<HelpFile>(new HelpFile(std::move(archive), QFile::decodeName(nativePath)));
}

// Builds the lower-case look-up that Resolve relies on. If two stored paths differ only in case,
// the one later in Files() replaces the earlier, because QHash::insert overwrites. A missing
// internal object reads as empty bytes, so its parser gives default settings or an empty list
// rather than failing the open.
HelpFile::HelpFile(std::unique_ptr<ChmArchive> archive, QString filePath)
    : archive_(std::move(archive)), filePath_(std::move(filePath)) {
  for (const QString& path : archive_->Files()) {
    storedByLowerPath_.insert(path.toLower(), path);
  }
  // #STRINGS must be read before ParseWindows, which looks its names up in it. It is kept because
  // TopicForContext looks offsets up in it later.
  strings_ = archive_->Read("/#STRINGS"_ba).value_or(QByteArray());
  system_ = ParseSystem(archive_->Read("/#SYSTEM"_ba).value_or(QByteArray()));
  windowTypes_ = ParseWindows(archive_->Read("/#WINDOWS"_ba).value_or(QByteArray()), strings_);
  contextTopics_ = ParseContextMap(archive_->Read("/#IVB"_ba).value_or(QByteArray()));
}

HelpFile::~HelpFile() = default;

QString HelpFile::Title() const {
  return system_.title.isEmpty() ? QFileInfo(filePath_).fileName() : system_.title;
}

QLocale HelpFile::Language() const { return LanguageOfLcid(system_.lcid); }

// Worked example: "Dir\Page.HTM#top" becomes "Dir/Page.HTM", then "/Dir/Page.HTM", with fragment
// "#top". The lower-case form "/dir/page.htm" is looked up, and the stored spelling plus "#top" is
// returned. QDir::cleanPath also collapses "." segments and doubled slashes before the look-up.
std::optional<QString> HelpFile::Resolve(QStringView path) const {
  QString file = path.toString();
  file.replace(u'\\', u'/');
  QString fragment;
  if (const qsizetype hash = file.indexOf(u'#'); hash >= 0) {
    fragment = file.mid(hash);
    file.truncate(hash);
  }
  if (!file.startsWith(u'/')) {
    file.prepend(u'/');
  }
  file = QDir::cleanPath(file);
  auto found = storedByLowerPath_.constFind(file.toLower());
  // Percent escapes are decoded only when the literal look-up failed. So "/my%20page.htm" finds
  // "/my page.htm", while a stored name that really contains "%20" still matches first.
  if (found == storedByLowerPath_.cend()) {
    found = storedByLowerPath_.constFind(QUrl::fromPercentEncoding(file.toUtf8()).toLower());
  }
  if (found == storedByLowerPath_.cend()) {
    return std::nullopt;
  }
  return found.value() + fragment;
}

// Tries the whole path, then each tail that starts at a "/". "C:\proj\html\a.htm" tries
// "C:/proj/html/a.htm", "/proj/html/a.htm", "/html/a.htm" and then "/a.htm". The longest tail that
// exists wins. The loop ends when indexOf returns -1.
std::optional<QString> HelpFile::ResolveSuffix(QStringView path) const {
  QString normalized = path.toString();
  normalized.replace(u'\\', u'/');
  for (qsizetype slash = 0; slash >= 0; slash = normalized.indexOf(u'/', slash + 1)) {
    if (std::optional<QString> stored = Resolve(QStringView(normalized).sliced(slash))) {
      return stored;
    }
  }
  return std::nullopt;
}

std::optional<QByteArray> HelpFile::Read(const QString& storedPath) const {
  return archive_->Read(storedPath.toUtf8());
}

// Topics come in Files() order; DefaultTopic falls back to the first of them.
QStringList HelpFile::Topics() const {
  QStringList topics;
  for (const QString& path : archive_->Files()) {
    if (IsTopicPath(path)) {
      topics.append(path);
    }
  }
  return topics;
}

// A blank name means the project's default window. If that is empty too, nothing can match and the
// result is nullopt. With two types of the same name, the first in #WINDOWS order wins.
std::optional<WindowType> HelpFile::FindWindowType(const QString& name) const {
  const QString wanted = name.trimmed().isEmpty() ? system_.defaultWindow : name.trimmed();
  for (const WindowType& type : windowTypes_) {
    if (!wanted.isEmpty() && type.name.compare(wanted, Qt::CaseInsensitive) == 0) {
      return type;
    }
  }
  return std::nullopt;
}

// A candidate that names a file not in the archive is skipped, not treated as a failure. Only an
// archive without any .htm or .html file gives nullopt once all candidates fail.
std::optional<QString> HelpFile::DefaultTopic(const WindowType& type) const {
  for (const QString& candidate : {type.defaultTopic, type.home, system_.defaultTopic}) {
    if (!candidate.isEmpty()) {
      if (std::optional<QString> stored = Resolve(candidate)) {
        return stored;
      }
    }
  }
  const QStringList topics = Topics();
  return topics.isEmpty() ? std::nullopt : std::optional<QString>(topics.front());
}

// Unlike DefaultTopic, this tries the window type's home before its default topic.
std::optional<QString> HelpFile::Home(const WindowType& type) const {
  if (!type.home.isEmpty()) {
    if (std::optional<QString> stored = Resolve(type.home)) {
      return stored;
    }
  }
  return DefaultTopic(type);
}

// An offset of 0, or one outside #STRINGS, gives an empty string and so nullopt. The stored string
// is a compile-machine path, which is why only its tail is matched, through ResolveSuffix.
std::optional<QString> HelpFile::TopicForContext(std::uint32_t id) const {
  const auto found = contextTopics_.find(id);
  if (found == contextTopics_.end()) {
    return std::nullopt;
  }
  const QString target = StringAt(strings_, found->second);
  return target.isEmpty() ? std::nullopt : ResolveSuffix(target);
}

}  // namespace meresszim
