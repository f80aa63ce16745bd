// The help window's panes, toolbar and the commands that drive them. Where the window opens is
// in help_window_placement.cpp, and the topic pane that loads the help file's pages, pictures
// and style sheets in topic_browser.cpp.
#include "helpviewer/help_window.h"

#include "helpviewer/help_window_placement.h"
#include "helpviewer/html_scan.h"
#include "helpviewer/topic_browser.h"

#include <QAction>
#include <QCollator>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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

// Item data roles shared by the three panes. kLocalRole holds the path as the help file lists it:
// a string in the contents tree and the search results, and a string list in the index.
// kStoredRole holds the resolved path without its fragment, which SyncContents compares.
// kKeywordRole is the name SetIndexText matches. kSeeAlsoRole is the keyword an index entry refers
// to.
constexpr int kLocalRole = Qt::UserRole;
constexpr int kStoredRole = Qt::UserRole + 1;
constexpr int kKeywordRole = Qt::UserRole + 2;
constexpr int kSeeAlsoRole = Qt::UserRole + 3;
// Used when the window type gives no navigation width, or gives one of zero or less.
constexpr int kDefaultNavigationWidth = 250;

// Drops everything from the first '#' on, so "dir/a.htm#x" becomes "dir/a.htm". The stored role
// must hold no fragment to equal the url.path() that SyncContents receives.
QString WithoutFragment(const QString& path) {
  const qsizetype hash = path.indexOf(u'#');
  return hash < 0 ? path : path.left(hash);
}

// The index in the order of the help's language ("Fájl bezárása" before "faktorok" in
// Hungarian), at every level; the help file lists it as its author wrote it.
std::vector<SitemapEntry> SortedByLanguage(std::vector<SitemapEntry> entries, const QLocale& language) {
  // Case does not matter, and numeric mode puts "2" before "10". stable_sort keeps the author's
  // order among names that compare equal. Each level is sorted on its own, so children stay under
  // their parent.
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

}  // namespace

HelpWindow::HelpWindow(std::shared_ptr<HelpFile> file, WindowType type, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)), type_(std::move(type)) {
  // Closing the window destroys it, and any QPointer to it becomes null.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(type_.caption.isEmpty() ? file_->Title() : type_.caption);

  browser_ = new TopicBrowser(file_, this);
  panes_ = new QTabWidget(this);
  panes_->addTab(BuildContentsPane(), u"Tartalom"_s);
  panes_->addTab(BuildIndexPane(), u"Tárgymutató"_s);
  panes_->addTab(BuildSearchPane(), u"Keresés"_s);

  toolbar_ = new QToolBar(this);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // SetNavigationVisible switches this action's text between "Elrejtés" and "Megjelenítés".
  toggle_ = toolbar_->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"Elrejtés"_s);
  QAction* back = toolbar_->addAction(style()->standardIcon(QStyle::SP_ArrowBack), u"Vissza"_s);
  QAction* forward = toolbar_->addAction(style()->standardIcon(QStyle::SP_ArrowForward), u"Előre"_s);
  QAction* home = toolbar_->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), u"Kezdőlap"_s);
  // Both stay disabled until the browser reports history through backwardAvailable and
  // forwardAvailable.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(toggle_, &QAction::triggered, this, [this] { SetNavigationVisible(!NavigationVisible()); });
  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(home, &QAction::triggered, this, [this] {
    // When the window type and the help file give no home topic, the button does nothing.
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
    // Relative links are resolved against the current topic, so "b.htm" clicked on "/dir/a.htm"
    // becomes "/dir/b.htm".
    const QUrl url = link.isRelative() ? browser_->source().resolved(link) : link;
    const QString text = url.toString();
    if (url.scheme() == kTopicScheme) {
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
  const QRect geometry = HelpWindowGeometry(type_.position);
  // The navigation width is capped at the window width, and the topic pane gets at least as much.
  // Example: width 900 with no width given gives {250, 650}. Width 300 with 400 asked for gives
  // {300, 300}.
  const int navigationWidth =
      std::min(type_.navigationWidth > 0 ? type_.navigationWidth : kDefaultNavigationWidth, geometry.width());
  splitter->setSizes({navigationWidth, std::max(geometry.width() - navigationWidth, navigationWidth)});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolbar_);
  layout->addWidget(splitter, 1);

  setGeometry(geometry);
  // Without properties the navigation pane and the toolbar keep their default, shown.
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
  // Contents are added fully expanded. An entry without a local path is only a heading and opens
  // nothing when clicked or activated.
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
    // Entries at the top level go straight into the tree, and the others go under their parent
    // item.
    auto* item = parent == nullptr ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parent);
    item->setText(0, entry.name);
    item->setIcon(0,
                  style()->standardIcon(entry.children.empty() ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
    // Only the first topic of an entry is used. If it does not resolve, the stored role is an
    // empty string.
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

  // The generic lambda receives itself as self so that it can recurse. The index becomes a flat
  // list with four spaces of indent per level. Only top-level entries get a keyword, so
  // SetIndexText can land only on them.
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
  // The index is sorted before it is flattened, so each child still follows its parent.
  addEntries(addEntries, SortedByLanguage(file_->Index(type_), file_->Language()), 0);

  // textEdited fires only on the user's edits, so the setText inside SetIndexText does not call it
  // again.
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

// Resolve maps the given path to the stored one. For an unknown path nothing is loaded and the
// current topic stays. Loading a topic emits sourceChanged, which selects the matching contents
// entry.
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
  // The pane is made visible first, so the chosen tab can show. The cast relies on the tabs being
  // added in Pane's order: contents, index, search.
  SetNavigationVisible(true);
  panes_->setCurrentIndex(static_cast<int>(pane));
}

HelpWindow::Pane HelpWindow::CurrentPane() const { return static_cast<Pane>(panes_->currentIndex()); }

// isVisibleTo gives the right answer even before the window itself is shown.
bool HelpWindow::NavigationVisible() const { return panes_->isVisibleTo(this); }

void HelpWindow::SetNavigationVisible(bool visible) {
  panes_->setVisible(visible);
  toggle_->setText(visible ? u"Elrejtés"_s : u"Megjelenítés"_s);
}

void HelpWindow::SetIndexText(const QString& keyword) {
  // Setting the text only when it differs leaves the cursor where the user is typing.
  if (indexField_->text() != keyword) {
    indexField_->setText(keyword);
  }
  // Accents count no more than in the search: "fajl" finds "Fájl bezárása".
  const QString wanted = SearchForm(keyword.trimmed());
  // A blank keyword leaves the current selection as it is.
  if (wanted.isEmpty()) {
    return;
  }
  // The first match in the sorted list wins. For example "fa" selects the first top-level name
  // that starts with "fa" after accents are folded.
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
  // An entry with topics shows its first one. An entry with none but a see-also name moves the
  // index to that keyword and shows nothing.
  const QStringList locals = item->data(kLocalRole).toStringList();
  if (!locals.isEmpty()) {
    ShowTopic(locals.front());
  } else if (const QString seeAlso = item->data(kSeeAlsoRole).toString(); !seeAlso.isEmpty()) {
    SetIndexText(seeAlso);
  }
}

// Changes only the searches that run after this call.
void HelpWindow::SetTitlesOnly(bool titlesOnly) { titlesOnly_ = titlesOnly; }

void HelpWindow::SetSearch(const QString& query, bool execute) {
  searchField_->setText(query);
  // The field is always set. A blank query runs no search.
  if (execute && !query.trimmed().isEmpty()) {
    RunSearch();
  }
}

void HelpWindow::RunSearch() {
  // Each run replaces the previous results. The first hit is selected, so Enter or the show button
  // opens it at once.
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
  // Visits every item depth first and selects the first whose stored path equals the shown topic.
  // With no match the selection stays. Signals are blocked, so the tree reports no selection
  // change.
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
