/*
 * Turns HtmlHelpA-style commands into help windows and text popups. ParseHelpTarget splits a
 * target string into file, topic and window-type name. Each command opens the file through
 * OpenFile, which reuses one HelpFile per canonical path until its size or modification time
 * changes. It then picks a window type with TypeFor and a window with WindowFor, which keeps one
 * window per file and lower-case type name. Present shows the window and returns its handle;
 * commands that show nothing return 0 directly. windows_, popup_ and files_ persist across calls,
 * and CloseAll closes all windows and the popup.
 */
#include "helpviewer/help_viewer.h"

#include "helpviewer/help_file.h"
#include "helpviewer/text_popup.h"
#include "helpviewer/window_registry.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// A null pointer gives an empty string; any other text is decoded as UTF-8.
QString FromSystem(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

// Null and "" are treated alike, so callers need no separate null check.
bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// A topic argument may be a bare path or a whole "help.chm::/topic.htm".
QString TopicArgument(std::uintptr_t data) {
  // "help.chm::/topic.htm" gives "/topic.htm"; text without "::" is returned whole.
  const QString topic = FromSystem(reinterpret_cast<const char*>(data));
  const qsizetype separator = topic.indexOf(u"::");
  return separator < 0 ? topic : topic.mid(separator + 2);
}

// An unknown name gives a bare type with that trimmed name and every other field empty. Later
// look-ups then fall back to the project's settings, while the name still keys the window in
// WindowFor.
WindowType TypeFor(const HelpFile& file, const QString& name) {
  if (std::optional<WindowType> type = file.FindWindowType(name)) {
    return *type;
  }
  WindowType type;
  type.name = name.trimmed();
  return type;
}

}  // namespace

// Worked example: "mk:@MSITStore:C:\h\app.chm::/a.htm>main" loses its prefix, then takes window
// "main" off the end. It then splits at ".chm::" into file "C:\h\app.chm" and topic "/a.htm". A
// null target gives all three parts empty.
HelpTarget ParseHelpTarget(const char* target) {
  HelpTarget result;
  if (target == nullptr) {
    return result;
  }
  QByteArray raw(target);
  for (const QByteArray& prefix : {"mk:@MSITStore:"_ba, "ms-its:"_ba}) {
    // A prefix is removed only when text follows it, and it is matched with letter case ignored.
    if (raw.size() > prefix.size() && raw.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
      raw.remove(0, prefix.size());
    }
  }
  // The window type follows the last ">", unless what follows it is still a path.
  if (const qsizetype gt = raw.lastIndexOf('>'); gt >= 0) {
    const QByteArray tail = raw.mid(gt + 1);
    // "a.chm::/x.htm>win" yields window "win", but in "a.chm::/d>x/y.htm" the tail "x/y.htm"
    // contains "/", so the ">" stays part of the topic.
    if (!tail.contains('/') && !tail.contains('\\') && !tail.contains("::")) {
      result.window = QString::fromUtf8(tail).trimmed();
      raw.truncate(gt);
    }
  }
  // The case-insensitive ".chm::" match comes first, and adding 4 moves onto its "::". Only
  // without it is the first "::" used. With no "::" at all, the whole string is the file and the
  // topic stays empty.
  qsizetype separator = raw.toLower().indexOf(".chm::");
  separator = separator >= 0 ? separator + 4 : raw.indexOf("::");
  if (separator >= 0) {
    result.topic = QString::fromUtf8(raw.mid(separator + 2));
    raw.truncate(separator);
  }
  // The file stays in raw native bytes, the form that OpenFile and HelpFile::Open take.
  result.file = raw;
  return result;
}

// anchor_ is the parent of windows and popups that have no owner widget, so Qt deletes them
// together with the viewer.
HelpViewer::HelpViewer(Dialogs& dialogs) : dialogs_(dialogs), anchor_(std::make_unique<QWidget>()) {}

// Closes windows while anchor_, their possible parent, still exists.
HelpViewer::~HelpViewer() { CloseAll(); }

// What data means depends on the command: a topic string, a keyword, a query or link structure, a
// context number or a popup description. Unknown commands do nothing and return 0.
std::intptr_t HelpViewer::HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                                    std::uintptr_t data) {
  switch (command) {
    case HH_DISPLAY_TOPIC: {
      const HelpTarget target = ParseHelpTarget(file);
      // A non-zero data string names the topic and overrides any topic inside the file argument.
      return DisplayTopic(owner, target, data != 0 ? TopicArgument(data) : target.topic);
    }
    case HH_DISPLAY_TOC: {
      const HelpTarget target = ParseHelpTarget(file);
      return HandleForWidget(DisplayPane(owner, target, HelpWindow::Pane::Contents,
                                         data != 0 ? TopicArgument(data) : target.topic));
    }
    case HH_DISPLAY_INDEX:
      // Here data is the keyword to type into the index; null gives none.
      return DisplayIndex(owner, ParseHelpTarget(file), FromSystem(reinterpret_cast<const char*>(data)));
    case HH_DISPLAY_SEARCH:
      return DisplaySearch(owner, ParseHelpTarget(file), reinterpret_cast<const HH_FTS_QUERY*>(data));
    case HH_KEYWORD_LOOKUP:
      return Lookup(owner, ParseHelpTarget(file), reinterpret_cast<const HH_AKLINK*>(data),
                    LookupKind::Keyword);
    case HH_ALINK_LOOKUP:
      return Lookup(owner, ParseHelpTarget(file), reinterpret_cast<const HH_AKLINK*>(data),
                    LookupKind::ALink);
    case HH_HELP_CONTEXT:
      // Here data is the context number, cut to 32 bits.
      return DisplayContext(owner, ParseHelpTarget(file), static_cast<std::uint32_t>(data));
    case HH_DISPLAY_TEXT_POPUP:
      // The raw file string is passed on, because it is parsed only when the popup text comes from
      // a file.
      return DisplayPopup(owner, file, reinterpret_cast<const HH_POPUP*>(data));
    case HH_CLOSE_ALL:
      CloseAll();
      return 0;
    default:
      return 0;
  }
}

// Closed windows may still sit in windows_, so only visible ones are listed; the popup is added
// last.
QList<QWidget*> HelpViewer::OpenWindows() const {
  QList<QWidget*> open;
  for (const auto& [key, window] : windows_) {
    if (window && window->isVisible()) {
      open.append(window.data());
    }
  }
  if (popup_ && popup_->isVisible()) {
    open.append(popup_.data());
  }
  return open;
}

// Keyed by canonical path, so different spellings of one file share an entry. A cached file is
// reused only while its modification time and size both match. A failed reopen removes the stale
// entry, so a damaged file is not served from the cache.
std::shared_ptr<HelpFile> HelpViewer::OpenFile(const QByteArray& path) {
  const QFileInfo info(QFile::decodeName(path));
  if (path.isEmpty() || !info.isFile()) {
    return nullptr;
  }
  const QString key = info.canonicalFilePath();
  if (const auto cached = files_.find(key); cached != files_.end() &&
                                            cached->second.modified == info.lastModified() &&
                                            cached->second.size == info.size()) {
    return cached->second.file;
  }
  std::shared_ptr<HelpFile> file = HelpFile::Open(path);
  if (!file) {
    files_.erase(key);
    return nullptr;
  }
  files_[key] = CachedFile{file, info.lastModified(), info.size()};
  return file;
}

HelpWindow* HelpViewer::WindowFor(WindowHandle owner, const std::shared_ptr<HelpFile>& file,
                                  const WindowType& type) {
  // Letter case of the type name is ignored, so "Main" and "main" share one window. A new HelpFile
  // from OpenFile differs from slot->File(), and this check is what replaces windows of changed
  // files.
  QPointer<HelpWindow>& slot =
      windows_[{QFileInfo(file->FilePath()).canonicalFilePath(), type.name.toLower()}];
  // A window the user has closed is only waiting to be deleted, and one of a help file that
  // changed on disk since shows the old contents; either gives way to a new one.
  if (slot && slot->isVisible() && slot->File() == file) {
    return slot.data();
  }
  if (slot) {
    slot->close();
  }
  QWidget* ownerWidget = WidgetForHandle(owner);
  // With an owner the window stays in front of it, as a transient child window does.
  slot = new HelpWindow(file, type, ownerWidget != nullptr ? ownerWidget->window() : anchor_.get());
  return slot.data();
}

// Shows, raises and activates the window, then returns its handle.
std::intptr_t HelpViewer::Present(HelpWindow* window) {
  window->show();
  window->raise();
  window->activateWindow();
  return HandleForWidget(window);
}

std::intptr_t HelpViewer::DisplayTopic(WindowHandle owner, const HelpTarget& target, const QString& topic) {
  const std::shared_ptr<HelpFile> file = OpenFile(target.file);
  if (!file) {
    return 0;
  }
  const WindowType type = TypeFor(*file, target.window);
  // An empty topic means the default topic. A topic not in the file returns 0 before any window is
  // created or changed.
  const std::optional<QString> stored = topic.isEmpty() ? file->DefaultTopic(type) : file->Resolve(topic);
  if (!stored.has_value()) {
    return 0;
  }
  HelpWindow* window = WindowFor(owner, file, type);
  window->ShowTopic(*stored);
  return Present(window);
}

// A named topic that is not in the file shows nothing and returns nullptr. Without a topic, a
// reused window keeps its current page; only a window showing nothing gets the default topic. It
// returns the window rather than a handle, so that callers can fill its index or search field.
HelpWindow* HelpViewer::DisplayPane(WindowHandle owner, const HelpTarget& target, HelpWindow::Pane pane,
                                    const QString& topic) {
  const std::shared_ptr<HelpFile> file = OpenFile(target.file);
  if (!file) {
    return nullptr;
  }
  const WindowType type = TypeFor(*file, target.window);
  std::optional<QString> stored;
  if (!topic.isEmpty()) {
    stored = file->Resolve(topic);
    if (!stored.has_value()) {
      return nullptr;
    }
  }
  HelpWindow* window = WindowFor(owner, file, type);
  if (!stored.has_value() && window->CurrentTopic().isEmpty()) {
    stored = file->DefaultTopic(type);
  }
  if (stored.has_value()) {
    window->ShowTopic(*stored);
  }
  window->ShowPane(pane);
  Present(window);
  return window;
}

std::intptr_t HelpViewer::DisplayIndex(WindowHandle owner, const HelpTarget& target, const QString& keyword) {
  HelpWindow* window = DisplayPane(owner, target, HelpWindow::Pane::Index, QString());
  // The keyword is set after the pane is shown and only when the window exists; an empty keyword
  // leaves the field as it is.
  if (window != nullptr && !keyword.isEmpty()) {
    window->SetIndexText(keyword);
  }
  return HandleForWidget(window);
}

std::intptr_t HelpViewer::DisplaySearch(WindowHandle owner, const HelpTarget& target,
                                        const HH_FTS_QUERY* query) {
  HelpTarget shown = target;
  if (query != nullptr && !IsEmpty(query->pszWindow)) {
    shown.window = FromSystem(query->pszWindow);
  }
  HelpWindow* window = DisplayPane(owner, shown, HelpWindow::Pane::Search, QString());
  if (window != nullptr && query != nullptr) {
    window->SetTitlesOnly(query->fTitleOnly != 0);
    if (!IsEmpty(query->pszSearchQuery)) {
      window->SetSearch(FromSystem(query->pszSearchQuery), query->fExecute != 0);
    }
  }
  return HandleForWidget(window);
}

std::intptr_t HelpViewer::Lookup(WindowHandle owner, const HelpTarget& target, const HH_AKLINK* link,
                                 LookupKind kind) {
  if (link == nullptr) {
    return 0;
  }
  const std::shared_ptr<HelpFile> file = OpenFile(target.file);
  if (!file) {
    return 0;
  }
  HelpTarget shown = target;
  if (!IsEmpty(link->pszWindow)) {
    shown.window = FromSystem(link->pszWindow);
  }
  const WindowType type = TypeFor(*file, shown.window);
  // "open; ;save" gives the keywords "open" and "save". They are tried in order, and the first
  // listed topic that exists in the file wins. A window is created only on a hit.
  QStringList keywords;
  for (const QString& keyword : FromSystem(link->pszKeywords).split(u';')) {
    if (!keyword.trimmed().isEmpty()) {
      keywords.append(keyword.trimmed());
    }
  }

  for (const QString& keyword : keywords) {
    const std::vector<SitemapTopic> topics =
        kind == LookupKind::Keyword ? file->KeywordTopics(type, keyword) : file->ALinkTopics(keyword);
    for (const SitemapTopic& topic : topics) {
      if (const std::optional<QString> stored = file->Resolve(topic.local)) {
        HelpWindow* window = WindowFor(owner, file, type);
        window->ShowTopic(*stored);
        if (kind == LookupKind::Keyword) {
          window->SetIndexText(keyword);
        }
        return Present(window);
      }
    }
  }

  // Nothing found: the index, else the caller's default topic, else the caller's message.
  if (link->fIndexOnFail != 0) {
    // With no keywords, keywords.value(0) is an empty string, so the index opens without text.
    return DisplayIndex(owner, shown, keywords.value(0));
  }
  if (!IsEmpty(link->pszUrl)) {
    // A URL with "::" names a topic, possibly in another file, and inherits the window type when
    // it names none. Any other URL is a topic of this file.
    if (QByteArray(link->pszUrl).contains("::")) {
      HelpTarget other = ParseHelpTarget(link->pszUrl);
      if (other.window.isEmpty()) {
        other.window = shown.window;
      }
      return DisplayTopic(owner, other, other.topic);
    }
    return DisplayTopic(owner, shown, FromSystem(link->pszUrl));
  }
  if (!IsEmpty(link->pszMsgText)) {
    // Without its own title, the message box uses the help file's title.
    dialogs_.ShowMessage(
        IsEmpty(link->pszMsgTitle) ? file->Title().toStdString() : std::string(link->pszMsgTitle),
        std::string(link->pszMsgText), MessageIcon::Exclamation);
  }
  // Every fallback that shows no window returns 0, including the message box.
  return 0;
}

std::intptr_t HelpViewer::DisplayContext(WindowHandle owner, const HelpTarget& target, std::uint32_t id) {
  const std::shared_ptr<HelpFile> file = OpenFile(target.file);
  if (!file) {
    return 0;
  }
  // Context numbers without a topic show nothing. The target's window type is kept for the topic
  // shown.
  const std::optional<QString> topic = file->TopicForContext(id);
  return topic.has_value() ? DisplayTopic(owner, target, *topic) : 0;
}

// With a file and a non-zero idString, the text comes from the popup text file that the target's
// topic names. Otherwise it is pszText itself. Blank text shows nothing and leaves any current
// popup open. Only one popup exists at a time, placed at pt in the owner's font.
std::intptr_t HelpViewer::DisplayPopup(WindowHandle owner, const char* file, const HH_POPUP* popup) {
  if (popup == nullptr) {
    return 0;
  }
  QString text;
  if (!IsEmpty(file) && popup->idString != 0) {
    const HelpTarget target = ParseHelpTarget(file);
    const std::shared_ptr<HelpFile> helpFile = OpenFile(target.file);
    if (!helpFile || target.topic.isEmpty()) {
      return 0;
    }
    text = helpFile->PopupText(target.topic, popup->idString).value_or(QString());
  } else {
    text = FromSystem(popup->pszText);
  }
  if (text.trimmed().isEmpty()) {
    return 0;
  }
  if (popup_) {
    popup_->close();
  }
  QWidget* ownerWidget = WidgetForHandle(owner);
  const QFont font = ownerWidget != nullptr ? ownerWidget->font() : QApplication::font();
  auto* shown = new TextPopup(text, PopupStyleFrom(*popup, font),
                              ownerWidget != nullptr ? ownerWidget->window() : anchor_.get());
  popup_ = shown;
  shown->ShowAt(QPoint(popup->pt.x, popup->pt.y));
  return HandleForWidget(shown);
}

// Clearing windows_ makes later commands create new windows. The files_ cache is kept, so
// reopening skips parsing unless a file changed.
void HelpViewer::CloseAll() {
  for (auto& [key, window] : windows_) {
    if (window) {
      window->close();
    }
  }
  windows_.clear();
  if (popup_) {
    popup_->close();
  }
}

}  // namespace meresszim
