// A topic's HTML made ready for Qt's HTML reader; see topic_html.h.
#include "helpviewer/topic_html.h"

#include <QRegularExpression>

namespace meresszim {

using namespace Qt::StringLiterals;

QString WithStyleSheetTypes(QString html) {
  static const QRegularExpression link(
      uR"(<link\b(?![^>]*\btype\s*=)(?=[^>]*\brel\s*=\s*["']?stylesheet\b))"_s,
      QRegularExpression::CaseInsensitiveOption);
  return html.replace(link, uR"(<link type="text/css")"_s);
}

}  // namespace meresszim
