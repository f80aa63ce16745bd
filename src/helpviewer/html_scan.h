// Small, tolerant HTML reading for what the viewer needs beside QTextBrowser: the sitemap
// objects of contents and index files, topic titles, A-link names and plain text for search.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>

namespace meresszim {

struct HtmlTag {
  QString name;                        // lower case; an end tag reads "/ul"
  QHash<QString, QString> attributes;  // lower-case names, entity-decoded values
};

// Calls visit for every tag in document order; comments and declarations are skipped.
void ForEachTag(QStringView html, const std::function<void(const HtmlTag&)>& visit);

QString DecodeEntities(QStringView text);

// The text of <title>, simplified; empty when there is none.
QString HtmlTitle(QStringView html);

// The visible text: tags dropped, script and style skipped, entities decoded.
QString HtmlToPlainText(QStringView html);

// Text of an HTML file: the charset of its meta tag or byte order mark, else UTF-8; bytes that
// are not valid UTF-8 are taken as Windows-1250, the code page of Hungarian Windows.
QString DecodeHtmlBytes(const QByteArray& bytes);

// Text of a plain text file: UTF-8 when valid, else Windows-1250.
QString DecodeTextBytes(const QByteArray& bytes);

}  // namespace meresszim
