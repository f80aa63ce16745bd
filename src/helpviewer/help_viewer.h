// The help viewer behind HtmlHelpA: opens compiled help files (.chm) with chmlib and shows
// their topics, contents, index and search in windows of its own (HelpWindow), and text
// popups (TextPopup). docs/help-viewer.md lists what each command does.
//
// The program makes one HelpViewer after the QApplication and hands it to the help class as
// HtmlHelpApi&. Window handles come from window_registry.h: HandleForWidget(mainWindow) is the
// owner to pass, and the handles HtmlHelpA returns lead back to the viewer's windows through
// WidgetForHandle.
#pragma once

#include "helpviewer/help_window.h"
#include "helpviewer/html_help_api.h"
#include "platform/dialogs.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace meresszim {

class TextPopup;

// The parts of HtmlHelpA's file argument: "help.chm", "help.chm::/topic.htm",
// "help.chm>window" and "help.chm::/topic.htm>window".
struct HelpTarget {
  QByteArray file;  // as given, in the system code page (UTF-8)
  QString topic;    // path inside the help file; empty when none is given
  QString window;   // window type; empty when none is given
};
HelpTarget ParseHelpTarget(const char* target);

class HelpViewer final : public HtmlHelpApi {
 public:
  // Message boxes of look-ups that find nothing go through dialogs.
  explicit HelpViewer(Dialogs& dialogs);
  ~HelpViewer() override;
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  std::intptr_t HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                          std::uintptr_t data) override;

  // The help windows and the popup currently open.
  QList<QWidget*> OpenWindows() const;

 private:
  enum class LookupKind { Keyword, ALink };

  std::shared_ptr<HelpFile> OpenFile(const QByteArray& path);
  HelpWindow* WindowFor(WindowHandle owner, const std::shared_ptr<HelpFile>& file, const WindowType& type);
  std::intptr_t Present(HelpWindow* window);
  std::intptr_t DisplayTopic(WindowHandle owner, const HelpTarget& target, const QString& topic);
  HelpWindow* DisplayPane(WindowHandle owner, const HelpTarget& target, HelpWindow::Pane pane,
                          const QString& topic);
  std::intptr_t DisplaySearch(WindowHandle owner, const HelpTarget& target, const HH_FTS_QUERY* query);
  std::intptr_t DisplayIndex(WindowHandle owner, const HelpTarget& target, const QString& keyword);
  std::intptr_t Lookup(WindowHandle owner, const HelpTarget& target, const HH_AKLINK* link, LookupKind kind);
  std::intptr_t DisplayContext(WindowHandle owner, const HelpTarget& target, std::uint32_t id);
  std::intptr_t DisplayPopup(WindowHandle owner, const char* file, const HH_POPUP* popup);
  void CloseAll();

  struct CachedFile {
    std::shared_ptr<HelpFile> file;
    QDateTime modified;
    qint64 size = 0;
  };

  Dialogs& dialogs_;
  // Parent of the windows that have no owner, so that Qt's ownership deletes them with us.
  std::unique_ptr<QWidget> anchor_;
  std::map<QString, CachedFile> files_;
  // Keyed by the help file's canonical path and the window type's name in lower case.
  std::map<std::pair<QString, QString>, QPointer<HelpWindow>> windows_;
  QPointer<TextPopup> popup_;
};

}  // namespace meresszim
