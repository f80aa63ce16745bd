// The topic pane's resource loader; see topic_browser.h.
#include "helpviewer/topic_browser.h"

#include "helpviewer/html_scan.h"
#include "helpviewer/topic_html.h"

#include <QImage>

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// "kepek/abra.png" -> "kepek/abra@2x.png": the form of a picture drawn for twice the pixels.
QString AtTwiceThePixels(const QString& path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  return dot <= path.lastIndexOf(u'/') ? path + u"@2x"_s : path.left(dot) + u"@2x"_s + path.mid(dot);
}

}  // namespace

QUrl TopicUrl(const QString& stored) {
  QUrl url;
  url.setScheme(kTopicScheme.toString());
  const qsizetype hash = stored.indexOf(u'#');
  url.setPath(hash < 0 ? stored : stored.left(hash));
  if (hash >= 0) {
    url.setFragment(stored.mid(hash + 1));
  }
  return url;
}

TopicBrowser::TopicBrowser(std::shared_ptr<HelpFile> file, QWidget* parent)
    : QTextBrowser(parent), file_(std::move(file)) {
  setOpenLinks(false);
}

QVariant TopicBrowser::loadResource(int type, const QUrl& name) {
  const QUrl url = name.isRelative() ? source().resolved(name) : name;
  if (url.scheme() != kTopicScheme) {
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

}  // namespace meresszim
