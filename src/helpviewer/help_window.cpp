#include "helpviewer/help_window.h"

#include "helpviewer/html_scan.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kScheme = u"chm";
constexpr int kLocalRole = Qt::UserRole;
constexpr int kStoredRole = Qt::UserRole + 1;
constexpr int kKeywordRole = Qt::UserRole + 2;
constexpr int kSeeAlsoRole = Qt::UserRole + 3;
constexpr int kDefaultNavigationWidth = 250;
const QSize kDefaultSize(900, 640);
const QSize kMinimumSize(200, 150);
constexpr int kNarrowestBeside = 600;  // narrower than this, a window beside another is no use

QUrl TopicUrl(const QString& stored) {
  QUrl url;
  url.setScheme(kScheme.toString());
  const qsizetype hash = stored.indexOf(u'#');
  url.setPath(hash < 0 ? stored : stored.left(hash));
  if (hash >= 0) {
    url.setFragment(stored.mid(hash + 1));
  }
  return url;
}

// Qt's HTML reader loads a linked style sheet only when the link says type="text/css", which
// help authors often leave out.
QString WithStyleSheetTypes(QString html) {
  static const QRegularExpression link(
      uR"(<link\b(?![^>]*\btype\s*=)(?=[^>]*\brel\s*=\s*["']?stylesheet\b))"_s,
      QRegularExpression::CaseInsensitiveOption);
  return html.replace(link, uR"(<link type="text/css")"_s);
}

QString WithoutFragment(const QString& path) {
  const qsizetype hash = path.indexOf(u'#');
  return hash < 0 ? path : path.left(hash);
}

// A window type may ask for any rectangle, one off every screen or larger than any. The window
// goes inside the available area of the screen it asks for (else the primary screen), no
// larger than that area and no smaller than kMinimumSize.
QRect FitToScreen(const QRect& wanted) {
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    return QRect(QPoint(), kDefaultSize);
  }
  const QRect area = screen->availableGeometry();
  const QSize size = wanted.size().boundedTo(area.size()).expandedTo(kMinimumSize);
  const int x = std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1));
  const int y = std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1));
  return QRect(QPoint(x, y), size);
}

// A window type without a position of its own: the window opens beside the window the user
// asked for help from, on the side with more room, as wide as that room allows down to
// kNarrowestBeside, and always inside the available area of that window's screen.
QRect BesideActiveWindow(QSize wanted) {
  const QWidget* active = QApplication::activeWindow();
  const QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return QRect(QPoint(), wanted);
  }
  const QRect area = screen->availableGeometry();
  QSize size = wanted.boundedTo(area.size()).expandedTo(kMinimumSize);
  QRect placed(QPoint(), size);
  if (active == nullptr) {
    placed.moveCenter(area.center());
  } else {
    const QRect beside = active->frameGeometry();
    const int roomRight = area.right() - beside.right();
    const int roomLeft = beside.left() - area.left();
    const bool right = roomRight >= roomLeft;
    placed.setWidth(std::clamp(std::max(roomRight, roomLeft), std::min(kNarrowestBeside, size.width()), size.width()));
    placed.moveLeft(right ? beside.right() + 1 : beside.left() - placed.width());
    placed.moveTop(beside.top());
  }
  placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1)));
  placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1)));
  return placed;
}

// The index in the order of the help's language ("Fájl bezárása" before "faktorok" in
// Hungarian), at every level; the help file lists it as its author wrote it.
std::vector<SitemapEntry> SortedByLanguage(std::vector<SitemapEntry> entries, const QLocale& language) {
  QCollator collator(language);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  std::stable_sort(entries.begin(), entries.end(),
                   [&collator](const SitemapEntry& a, const SitemapEntry& b) { return collator.compare(a.name, b.name) < 0; });
  for (SitemapEntry& entry : entries) {
    entry.children = SortedByLanguage(std::move(entry.children), language);
  }
  return entries;
}

// "kepek/abra.png" -> "kepek/abra@2x.png": the form of a picture drawn for twice the pixels.
QString AtTwiceThePixels(const QString& path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  return dot <= path.lastIndexOf(u'/') ? path + u"@2x"_s : path.left(dot) + u"@2x"_s + path.mid(dot);
}

}  // namespace

// Reads every resource of a topic (the page, its pictures and style sheets) from the help file.
class TopicBrowser final : public QTextBrowser {
 public:
  TopicBrowser(std::shared_ptr<HelpFile> file, QWidget* parent)
      : QTextBrowser(parent), file_(std::move(file)) {
    setOpenLinks(false);
  }

  QVariant loadResource(int type, const QUrl& name) override {
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != kScheme) {
      return {};
    }
    const std::optional<QString> stored = file_->Resolve(url.path());
    if (!stored.has_value()) {
      return {};
    }
    const QByteArray bytes = file_->Read(*stored).value_or(QByteArray());
    switch (type) {
      case QTextDocument::HtmlResource:
        return WithStyleSheetTypes(DecodeHtmlBytes(bytes));
      case QTextDocument::StyleSheetResource:
        return DecodeTextBytes(bytes);
      case QTextDocument::ImageResource: {
        // On a screen of more than one pixel to the point, a picture's sharp form at twice the
        // pixels, where the help file has one, takes the place of the picture itself.
        if (devicePixelRatioF() > 1) {
          if (const std::optional<QString> sharp = file_->Resolve(AtTwiceThePixels(url.path()))) {
            QImage image = QImage::fromData(file_->Read(*sharp).value_or(QByteArray()));
            if (!image.isNull()) {
              image.setDevicePixelRatio(2);
              return image;
            }
          }
        }
        const QImage image = QImage::fromData(bytes);
        return image.isNull() ? QVariant() : QVariant(image);
      }
      default:
        return bytes;
    }
  }

 private:
  std::shared_ptr<HelpFile> file_;
};

HelpWindow::HelpWindow(std::shared_ptr<HelpFile> file, WindowType type, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)), type_(std::move(type)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(type_.caption.isEmpty() ? file_->Title() : type_.caption);

  browser_ = new TopicBrowser(file_, this);
  panes_ = new QTabWidget(this);
  panes_->addTab(BuildContentsPane(), u"Tartalom"_s);
  panes_->addTab(BuildIndexPane(), u"Tárgymutató"_s);
  panes_->addTab(BuildSearchPane(), u"Keresés"_s);

  toolbar_ = new QToolBar(this);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toggle_ = toolbar_->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"Elrejtés"_s);
  QAction* back = toolbar_->addAction(style()->standardIcon(QStyle::SP_ArrowBack), u"Vissza"_s);
  QAction* forward = toolbar_->addAction(style()->standardIcon(QStyle::SP_ArrowForward), u"Előre"_s);
  QAction* home = toolbar_->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), u"Kezdőlap"_s);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(toggle_, &QAction::triggered, this, [this] { SetNavigationVisible(!NavigationVisible()); });
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(home, &QAction::triggered, this, [this] {
    if (const std::optional<QString> topic = file_->Home(type_)) {
      ShowTopic(*topic);
    }
  });
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  // The browser reports the new source before source() returns it.
  connect(browser_, &QTextBrowser::sourceChanged, this,
          [this](const QUrl& url) { SyncContents(url.path()); });
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    const QUrl url = link.isRelative() ? browser_->source().resolved(link) : link;
    const QString text = url.toString();
    if (url.scheme() == kScheme) {
      ShowTopic(url.path() + (url.hasFragment() ? u'#' + url.fragment() : QString()));
    } else if (const qsizetype separator = text.indexOf(u"::"); separator >= 0) {
      // "ms-its:help.chm::/topic.htm" and the like: followed when they name this help file. QUrl
      // keeps the backslashes of a Windows path percent-encoded.
      QString container = QUrl::fromPercentEncoding(text.left(separator).toUtf8());
      container.replace(u'\\', u'/');
      const QString fileName = QFileInfo(container.section(u':', -1)).fileName();
      if (fileName.compare(QFileInfo(file_->FilePath()).fileName(), Qt::CaseInsensitive) == 0) {
        ShowTopic(text.mid(separator + 2));
      }
    } else if (url.scheme() == u"http" || url.scheme() == u"https" || url.scheme() == u"mailto") {
      QDesktopServices::openUrl(url);
    }
  });

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(panes_);
  splitter->addWidget(browser_);
  splitter->setStretchFactor(1, 1);
  const QRect geometry =
      type_.position.has_value() ? FitToScreen(*type_.position) : BesideActiveWindow(kDefaultSize);
  const int navigationWidth =
      std::min(type_.navigationWidth > 0 ? type_.navigationWidth : kDefaultNavigationWidth, geometry.width());
  splitter->setSizes({navigationWidth, std::max(geometry.width() - navigationWidth, navigationWidth)});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolbar_);
  layout->addWidget(splitter, 1);

  setGeometry(geometry);
  if (type_.properties.has_value()) {
    SetNavigationVisible((*type_.properties & kWindowTriPane) != 0);
    toolbar_->setVisible((*type_.properties & kWindowNoToolbar) == 0);
    setWindowFlag(Qt::WindowStaysOnTopHint, (*type_.properties & kWindowOnTop) != 0);
  }
}

HelpWindow::~HelpWindow() = default;

QTextBrowser* HelpWindow::Browser() const { return browser_; }

QWidget* HelpWindow::BuildContentsPane() {
  contents_ = new QTreeWidget;
  contents_->setHeaderHidden(true);
  AddContents(nullptr, file_->Contents(type_));
  contents_->expandAll();
  const auto open = [this](QTreeWidgetItem* item) {
    if (item != nullptr && !item->data(0, kLocalRole).toString().isEmpty()) {
      ShowTopic(item->data(0, kLocalRole).toString());
    }
  };
  connect(contents_, &QTreeWidget::itemClicked, this, open);
  connect(contents_, &QTreeWidget::itemActivated, this, open);
  return contents_;
}

void HelpWindow::AddContents(QTreeWidgetItem* parent, const std::vector<SitemapEntry>& entries) {
  for (const SitemapEntry& entry : entries) {
    auto* item = parent == nullptr ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parent);
    item->setText(0, entry.name);
    item->setIcon(0,
                  style()->standardIcon(entry.children.empty() ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
    if (!entry.topics.empty()) {
      const QString& local = entry.topics.front().local;
      item->setData(0, kLocalRole, local);
      item->setData(0, kStoredRole, WithoutFragment(file_->Resolve(local).value_or(QString())));
    }
    AddContents(item, entry.children);
  }
}

QWidget* HelpWindow::BuildIndexPane() {
  auto* pane = new QWidget;
  indexField_ = new QLineEdit(pane);
  indexList_ = new QListWidget(pane);
  auto* show = new QPushButton(u"Megjelenítés"_s, pane);
  auto* layout = new QVBoxLayout(pane);
  layout->addWidget(new QLabel(u"Írja be a keresett kulcsszót:"_s, pane));
  layout->addWidget(indexField_);
  layout->addWidget(indexList_, 1);
  layout->addWidget(show, 0, Qt::AlignRight);

  const auto addEntries = [this](const auto& self, const std::vector<SitemapEntry>& entries,
                                 int depth) -> void {
    for (const SitemapEntry& entry : entries) {
      auto* item = new QListWidgetItem(QString(depth * 4, u' ') + entry.name, indexList_);
      QStringList locals;
      for (const SitemapTopic& topic : entry.topics) {
        locals.append(topic.local);
      }
      item->setData(kLocalRole, locals);
      item->setData(kKeywordRole, depth == 0 ? entry.name : QString());
      item->setData(kSeeAlsoRole, entry.seeAlso);
      self(self, entry.children, depth + 1);
    }
  };
  addEntries(addEntries, SortedByLanguage(file_->Index(type_), file_->Language()), 0);

  connect(indexField_, &QLineEdit::textEdited, this, [this](const QString& text) { SetIndexText(text); });
  connect(indexField_, &QLineEdit::returnPressed, this, [this] { ShowSelectedIndexEntry(); });
  connect(indexList_, &QListWidget::itemActivated, this, [this] { ShowSelectedIndexEntry(); });
  connect(show, &QPushButton::clicked, this, [this] { ShowSelectedIndexEntry(); });
  return pane;
}

QWidget* HelpWindow::BuildSearchPane() {
  auto* pane = new QWidget;
  searchField_ = new QLineEdit(pane);
  auto* list = new QPushButton(u"Témakörök listázása"_s, pane);
  searchStatus_ = new QLabel(pane);
  searchResults_ = new QListWidget(pane);
  auto* show = new QPushButton(u"Megjelenítés"_s, pane);
  auto* layout = new QVBoxLayout(pane);
  layout->addWidget(new QLabel(u"Írja be a keresett szavakat:"_s, pane));
  layout->addWidget(searchField_);
  layout->addWidget(list, 0, Qt::AlignRight);
  layout->addWidget(searchStatus_);
  layout->addWidget(searchResults_, 1);
  layout->addWidget(show, 0, Qt::AlignRight);

  const auto showResult = [this] {
    if (const QListWidgetItem* item = searchResults_->currentItem()) {
      ShowTopic(item->data(kLocalRole).toString());
    }
  };
  connect(searchField_, &QLineEdit::returnPressed, this, [this] { RunSearch(); });
  connect(list, &QPushButton::clicked, this, [this] { RunSearch(); });
  connect(searchResults_, &QListWidget::itemActivated, this, showResult);
  connect(show, &QPushButton::clicked, this, showResult);
  return pane;
}

bool HelpWindow::ShowTopic(const QString& path) {
  const std::optional<QString> stored = file_->Resolve(path);
  if (!stored.has_value()) {
    return false;
  }
  browser_->setSource(TopicUrl(*stored));
  return true;
}

QString HelpWindow::CurrentTopic() const { return browser_->source().path(); }

void HelpWindow::ShowPane(Pane pane) {
  SetNavigationVisible(true);
  panes_->setCurrentIndex(static_cast<int>(pane));
}

HelpWindow::Pane HelpWindow::CurrentPane() const { return static_cast<Pane>(panes_->currentIndex()); }

bool HelpWindow::NavigationVisible() const { return panes_->isVisibleTo(this); }

void HelpWindow::SetNavigationVisible(bool visible) {
  panes_->setVisible(visible);
  toggle_->setText(visible ? u"Elrejtés"_s : u"Megjelenítés"_s);
}

void HelpWindow::SetIndexText(const QString& keyword) {
  if (indexField_->text() != keyword) {
    indexField_->setText(keyword);
  }
  // Accents count no more than in the search: "fajl" finds "Fájl bezárása".
  const QString wanted = SearchForm(keyword.trimmed());
  if (wanted.isEmpty()) {
    return;
  }
  for (int row = 0; row < indexList_->count(); ++row) {
    QListWidgetItem* item = indexList_->item(row);
    if (SearchForm(item->data(kKeywordRole).toString()).startsWith(wanted)) {
      indexList_->setCurrentItem(item);
      indexList_->scrollToItem(item, QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void HelpWindow::ShowSelectedIndexEntry() {
  const QListWidgetItem* item = indexList_->currentItem();
  if (item == nullptr) {
    return;
  }
  const QStringList locals = item->data(kLocalRole).toStringList();
  if (!locals.isEmpty()) {
    ShowTopic(locals.front());
  } else if (const QString seeAlso = item->data(kSeeAlsoRole).toString(); !seeAlso.isEmpty()) {
    SetIndexText(seeAlso);
  }
}

void HelpWindow::SetTitlesOnly(bool titlesOnly) { titlesOnly_ = titlesOnly; }

void HelpWindow::SetSearch(const QString& query, bool execute) {
  searchField_->setText(query);
  if (execute && !query.trimmed().isEmpty()) {
    RunSearch();
  }
}

void HelpWindow::RunSearch() {
  searchResults_->clear();
  const std::vector<WordIndex::Hit> hits = file_->Words().Search(searchField_->text(), titlesOnly_);
  for (const WordIndex::Hit& hit : hits) {
    auto* item = new QListWidgetItem(hit.title, searchResults_);
    item->setData(kLocalRole, hit.path);
  }
  searchStatus_->setText(hits.empty() ? u"Nincs találat."_s : u"Találatok: %1"_s.arg(hits.size()));
  if (!hits.empty()) {
    searchResults_->setCurrentRow(0);
  }
}

void HelpWindow::SyncContents(const QString& current) {
  QTreeWidgetItemIterator it(contents_);
  for (; *it != nullptr; ++it) {
    if ((*it)->data(0, kStoredRole).toString() == current) {
      const QSignalBlocker blocker(contents_);
      contents_->setCurrentItem(*it);
      return;
    }
  }
}

}  // namespace meresszim
