#include "helpviewer/help_file.h"

#include "helpviewer/chm_archive.h"
#include "helpviewer/html_scan.h"
#include "helpviewer/popup_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <limits>

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// #SYSTEM record codes.
constexpr std::uint16_t kSystemContentsFile = 0;
constexpr std::uint16_t kSystemIndexFile = 1;
constexpr std::uint16_t kSystemDefaultTopic = 2;
constexpr std::uint16_t kSystemTitle = 3;
constexpr std::uint16_t kSystemCompiledInfo = 4;  // begins with the project's locale identifier
constexpr std::uint16_t kSystemDefaultWindow = 5;

// Offsets of the fields of one #WINDOWS entry (the published window type layout).
constexpr qsizetype kWinName = 0x08;
constexpr qsizetype kWinValidMembers = 0x0C;
constexpr qsizetype kWinProperties = 0x10;
constexpr qsizetype kWinCaption = 0x14;
constexpr qsizetype kWinRect = 0x20;
constexpr qsizetype kWinNavWidth = 0x4C;
constexpr qsizetype kWinContents = 0x60;
constexpr qsizetype kWinIndex = 0x64;
constexpr qsizetype kWinFile = 0x68;
constexpr qsizetype kWinHome = 0x6C;
constexpr qsizetype kWinMinimumSize = 0x70;

// Bounds on what a help file may ask for. Real files hold a handful of window types, a few
// hundred context numbers and strings no longer than a path.
constexpr std::uint32_t kMaxWindowTypes = 256;
constexpr qsizetype kMaxContextNumbers = 65536;
constexpr qsizetype kMaxStringLength = 1024;

// fsValidMembers bits.
constexpr std::uint32_t kValidProperties = 1u << 1;
constexpr std::uint32_t kValidRect = 1u << 4;
constexpr std::uint32_t kValidNavWidth = 1u << 5;

std::optional<std::uint32_t> U32(const QByteArray& bytes, qsizetype offset) {
  if (offset < 0 || offset > bytes.size() - 4) {
    return std::nullopt;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const QByteArray& bytes, qsizetype offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

QString CString(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  return DecodeTextBytes(nul < 0 ? bytes : bytes.left(nul));
}

bool IsTopicPath(const QString& path) {
  return path.endsWith(u".htm", Qt::CaseInsensitive) || path.endsWith(u".html", Qt::CaseInsensitive);
}

QString FileName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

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

std::shared_ptr<HelpFile> HelpFile::Open(const QByteArray& nativePath) {
  std::unique_ptr<ChmArchive> archive = ChmArchive::Open(nativePath);
  if (!archive) {
    return nullptr;
  }
  std::shared_ptr<HelpFile> file(new HelpFile(std::move(archive), QFile::decodeName(nativePath)));
  file->ReadSystem();
  file->ReadWindows();
  file->ReadContextMap();
  return file;
}

HelpFile::HelpFile(std::unique_ptr<ChmArchive> archive, QString filePath)
    : archive_(std::move(archive)), filePath_(std::move(filePath)) {
  for (const QString& path : archive_->Files()) {
    storedByLowerPath_.insert(path.toLower(), path);
  }
  strings_ = archive_->Read("/#STRINGS"_ba).value_or(QByteArray());
}

HelpFile::~HelpFile() = default;

QString HelpFile::Title() const { return title_.isEmpty() ? QFileInfo(filePath_).fileName() : title_; }

QLocale HelpFile::Language() const {
  // The primary language of a Windows locale identifier: the languages a help file of ours
  // or its neighbours is likely to be written in.
  static const std::map<std::uint32_t, QLocale::Language> kLanguages = {
      {0x05, QLocale::Czech},   {0x07, QLocale::German},  {0x09, QLocale::English},
      {0x0a, QLocale::Spanish}, {0x0c, QLocale::French},  {0x0e, QLocale::Hungarian},
      {0x10, QLocale::Italian}, {0x15, QLocale::Polish},  {0x18, QLocale::Romanian},
      {0x1b, QLocale::Slovak},  {0x24, QLocale::Slovenian}, {0x19, QLocale::Russian},
  };
  const auto language = kLanguages.find(lcid_ & 0x3ff);
  return language == kLanguages.end() ? QLocale() : QLocale(language->second);
}

void HelpFile::ReadSystem() {
  const QByteArray system = archive_->Read("/#SYSTEM"_ba).value_or(QByteArray());
  qsizetype pos = 4;  // after the version number
  while (pos + 4 <= system.size()) {
    const std::uint16_t code = U16(system, pos);
    const std::uint16_t length = U16(system, pos + 2);
    pos += 4;
    if (length > system.size() - pos) {
      break;
    }
    const QByteArray data = system.mid(pos, length);
    pos += length;
    switch (code) {
      case kSystemContentsFile:
        contentsFile_ = CString(data);
        break;
      case kSystemIndexFile:
        indexFile_ = CString(data);
        break;
      case kSystemDefaultTopic:
        defaultTopic_ = CString(data);
        break;
      case kSystemTitle:
        title_ = CString(data);
        break;
      case kSystemDefaultWindow:
        defaultWindow_ = CString(data);
        break;
      case kSystemCompiledInfo:
        lcid_ = U32(data, 0).value_or(0);
        break;
      default:
        break;
    }
  }
}

void HelpFile::ReadWindows() {
  const QByteArray windows = archive_->Read("/#WINDOWS"_ba).value_or(QByteArray());
  const std::uint32_t count = U32(windows, 0).value_or(0);
  const std::uint32_t entrySize = U32(windows, 4).value_or(0);
  if (entrySize < kWinMinimumSize || count > static_cast<std::uint32_t>((windows.size() - 8) / entrySize)) {
    return;
  }
  for (std::uint32_t i = 0; i < std::min(count, kMaxWindowTypes); ++i) {
    const qsizetype base = 8 + static_cast<qsizetype>(i) * entrySize;
    const auto field = [&windows, base](qsizetype offset) { return U32(windows, base + offset).value_or(0); };
    const auto signedField = [&field](qsizetype offset) { return static_cast<std::int32_t>(field(offset)); };
    WindowType type;
    type.name = StringAt(field(kWinName));
    type.caption = StringAt(field(kWinCaption));
    type.contentsFile = StringAt(field(kWinContents));
    type.indexFile = StringAt(field(kWinIndex));
    type.defaultTopic = StringAt(field(kWinFile));
    type.home = StringAt(field(kWinHome));
    const std::uint32_t valid = field(kWinValidMembers);
    if ((valid & kValidProperties) != 0) {
      type.properties = field(kWinProperties);
    }
    if ((valid & kValidRect) != 0) {
      // In 64 bits: right - left of two 32-bit fields need not fit an int.
      const std::int64_t left = signedField(kWinRect);
      const std::int64_t top = signedField(kWinRect + 4);
      const std::int64_t right = signedField(kWinRect + 8);
      const std::int64_t bottom = signedField(kWinRect + 12);
      constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
      if (right > left && bottom > top && right - left <= kIntMax && bottom - top <= kIntMax) {
        type.position = QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                              static_cast<int>(bottom - top));
      }
    }
    if ((valid & kValidNavWidth) != 0) {
      type.navigationWidth = signedField(kWinNavWidth);
    }
    if (!type.name.isEmpty()) {
      windowTypes_.push_back(std::move(type));
    }
  }
}

// chmcmd stores each [ALIAS] target in #STRINGS as the full path of the source file on the
// machine that compiled the help file; TopicForContext maps it back to the stored file. The
// strings are read when a number is asked for, so that opening a file stays cheap.
void HelpFile::ReadContextMap() {
  const QByteArray map = archive_->Read("/#IVB"_ba).value_or(QByteArray());
  const qsizetype length =
      std::min({static_cast<qsizetype>(U32(map, 0).value_or(0)), map.size() - 4, kMaxContextNumbers * 8});
  for (qsizetype pos = 4; pos + 8 <= 4 + length; pos += 8) {
    contextTopics_.try_emplace(*U32(map, pos), *U32(map, pos + 4));
  }
}

QString HelpFile::StringAt(std::uint32_t offset) const {
  if (offset == 0 || offset >= static_cast<std::uint32_t>(strings_.size())) {
    return {};
  }
  const char* begin = strings_.constData() + offset;
  const auto available = static_cast<std::size_t>(std::min(strings_.size() - offset, kMaxStringLength));
  const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', available));
  return DecodeTextBytes(QByteArray(begin, nul != nullptr ? nul - begin : static_cast<qsizetype>(available)));
}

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
  if (found == storedByLowerPath_.cend()) {
    found = storedByLowerPath_.constFind(QUrl::fromPercentEncoding(file.toUtf8()).toLower());
  }
  if (found == storedByLowerPath_.cend()) {
    return std::nullopt;
  }
  return found.value() + fragment;
}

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

QStringList HelpFile::Topics() const {
  QStringList topics;
  for (const QString& path : archive_->Files()) {
    if (IsTopicPath(path)) {
      topics.append(path);
    }
  }
  return topics;
}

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

std::optional<WindowType> HelpFile::FindWindowType(const QString& name) const {
  const QString wanted = name.trimmed().isEmpty() ? defaultWindow_ : name.trimmed();
  for (const WindowType& type : windowTypes_) {
    if (!wanted.isEmpty() && type.name.compare(wanted, Qt::CaseInsensitive) == 0) {
      return type;
    }
  }
  return std::nullopt;
}

std::optional<QString> HelpFile::DefaultTopic(const WindowType& type) const {
  for (const QString& candidate : {type.defaultTopic, type.home, defaultTopic_}) {
    if (!candidate.isEmpty()) {
      if (std::optional<QString> stored = Resolve(candidate)) {
        return stored;
      }
    }
  }
  const QStringList topics = Topics();
  return topics.isEmpty() ? std::nullopt : std::optional<QString>(topics.front());
}

std::optional<QString> HelpFile::Home(const WindowType& type) const {
  if (!type.home.isEmpty()) {
    if (std::optional<QString> stored = Resolve(type.home)) {
      return stored;
    }
  }
  return DefaultTopic(type);
}

std::optional<QString> HelpFile::TopicForContext(std::uint32_t id) const {
  const auto found = contextTopics_.find(id);
  if (found == contextTopics_.end()) {
    return std::nullopt;
  }
  const QString target = StringAt(found->second);
  return target.isEmpty() ? std::nullopt : ResolveSuffix(target);
}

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

const std::vector<SitemapEntry>& HelpFile::Contents(const WindowType& type) {
  return Sitemap(type.contentsFile.isEmpty() ? contentsFile_ : type.contentsFile, u".hhc"_s);
}

const std::vector<SitemapEntry>& HelpFile::Index(const WindowType& type) {
  return Sitemap(type.indexFile.isEmpty() ? indexFile_ : type.indexFile, u".hhk"_s);
}

std::vector<SitemapTopic> HelpFile::KeywordTopics(const WindowType& type, const QString& keyword) {
  const std::vector<SitemapEntry>& index = Index(type);
  std::vector<SitemapTopic> topics;
  QStringList seeAlso;
  CollectKeyword(index, keyword.trimmed(), topics, seeAlso);
  // One step of "See Also" only, so that two entries pointing at each other cannot loop.
  for (const QString& other : seeAlso) {
    QStringList ignored;
    CollectKeyword(index, other, topics, ignored);
  }
  return topics;
}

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
