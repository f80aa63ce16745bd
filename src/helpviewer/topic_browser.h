// The topic pane of a help window: a QTextBrowser that reads every resource of a topic (the
// page, its pictures and style sheets) from the help file. Topics are addressed by URLs of the
// scheme "chm" whose path is the topic's stored path; links are left to the window, which
// follows them with HelpWindow::ShowTopic (setOpenLinks(false)).
#pragma once

#include "helpviewer/help_file.h"

#include <QStringView>
#include <QTextBrowser>
#include <QUrl>
#include <memory>

namespace meresszim {

inline constexpr QStringView kTopicScheme = u"chm";

// "chm:/dir/topic.htm#anchor" for the stored path "/dir/topic.htm#anchor".
QUrl TopicUrl(const QString& stored);

class TopicBrowser final : public QTextBrowser {
 public:
  TopicBrowser(std::shared_ptr<HelpFile> file, QWidget* parent);

  // Pages decoded by their charset with style sheet links Qt reads (topic_html.h), style
  // sheets as text, pictures as images, anything else as its bytes; nothing for a URL of
  // another scheme or an object the help file does not hold.
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  std::shared_ptr<HelpFile> file_;
};

}  // namespace meresszim
