// A topic's HTML as the help viewer hands it to Qt's HTML reader: changed only where that
// reader would otherwise show it differently from the browser its author wrote it for.
// TopicBrowser (topic_browser.h) applies it to every page it loads.
#pragma once

#include <QString>

namespace meresszim {

// Qt's HTML reader loads a linked style sheet only when the link says type="text/css", which
// help authors often leave out: every style sheet link without a type gets that one.
QString WithStyleSheetTypes(QString html);

}  // namespace meresszim
