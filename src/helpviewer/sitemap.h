// The contents (.hhc) and index (.hhk) files of a help file: nested lists of
// <OBJECT type="text/sitemap"> entries with "Name" and "Local" parameters.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace meresszim {

struct SitemapTopic {
  QString title;
  QString local;  // path inside the help file as written, may carry "#anchor"
};

struct SitemapEntry {
  QString name;
  // A contents entry has at most one topic; an index keyword may lead to several.
  std::vector<SitemapTopic> topics;
  QString seeAlso;
  std::vector<SitemapEntry> children;
};

// Lists nested deeper than this stay at the deepest level: every reader of the tree walks it
// recursively, and a hostile file could nest thousands of lists.
inline constexpr int kMaxSitemapDepth = 64;

std::vector<SitemapEntry> ParseSitemap(QStringView html);

}  // namespace meresszim
