// One window of the help viewer: a navigation pane with the help file's contents, index and
// full-text search beside the topic pane, which shows the help file's HTML topics with their
// pictures, style sheets and links (TopicBrowser, topic_browser.h). Where it opens is decided
// in help_window_placement.h.
#pragma once

#include "helpviewer/help_file.h"

#include <QString>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace meresszim {

class TopicBrowser;

class HelpWindow final : public QWidget {
 public:
  enum class Pane { Contents, Index, Search };

  HelpWindow(std::shared_ptr<HelpFile> file, WindowType type, QWidget* parent);
  ~HelpWindow() override;

  const std::shared_ptr<HelpFile>& File() const { return file_; }
  const WindowType& Type() const { return type_; }

  // Shows a topic by its path inside the help file ("dir/topic.htm#anchor"); false, with the
  // window unchanged, when the help file has no such topic.
  bool ShowTopic(const QString& path);
  // The stored path of the topic shown ("/dir/topic.htm"), empty before the first one.
  QString CurrentTopic() const;

  void ShowPane(Pane pane);
  Pane CurrentPane() const;
  bool NavigationVisible() const;

  // Puts a keyword into the index pane's field and selects the first entry it begins.
  void SetIndexText(const QString& keyword);
  // Whether the search pane looks at topic titles only, for the searches that follow.
  void SetTitlesOnly(bool titlesOnly);
  // Puts a query into the search pane's field and, when execute is set, lists its topics.
  void SetSearch(const QString& query, bool execute);

  // The parts, for tests and tools.
  QTextBrowser* Browser() const;
  QTreeWidget* ContentsTree() const { return contents_; }
  QLineEdit* IndexField() const { return indexField_; }
  QListWidget* IndexList() const { return indexList_; }
  QLineEdit* SearchField() const { return searchField_; }
  QListWidget* SearchResults() const { return searchResults_; }
  QLabel* SearchStatus() const { return searchStatus_; }

 private:
  QWidget* BuildContentsPane();
  QWidget* BuildIndexPane();
  QWidget* BuildSearchPane();
  void AddContents(QTreeWidgetItem* parent, const std::vector<SitemapEntry>& entries);
  void ShowSelectedIndexEntry();
  void RunSearch();
  void SyncContents(const QString& shownTopic);  // selects the contents entry of the topic shown
  void SetNavigationVisible(bool visible);

  std::shared_ptr<HelpFile> file_;
  WindowType type_;
  bool titlesOnly_ = false;
  QToolBar* toolbar_ = nullptr;
  QAction* toggle_ = nullptr;
  QTabWidget* panes_ = nullptr;
  TopicBrowser* browser_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QLineEdit* indexField_ = nullptr;
  QListWidget* indexList_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QListWidget* searchResults_ = nullptr;
  QLabel* searchStatus_ = nullptr;
};

}  // namespace meresszim
