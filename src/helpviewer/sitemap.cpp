#include "helpviewer/sitemap.h"

#include "helpviewer/html_scan.h"

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// While parsing, `levels` holds the list of each open <UL> and its depth; a new <UL> nests
// under the last entry of the list around it. Entries are appended only when their </OBJECT>
// arrives.
struct Builder {
  struct Level {
    std::vector<SitemapEntry>* list;
    int depth;
  };
  std::vector<SitemapEntry> root;
  std::vector<Level> levels{{&root, 1}};
  bool inObject = false;
  SitemapEntry current;
  QString pendingTitle;

  void OpenList() {
    // A list nests under the last entry before it; one with no entry before it (the outermost
    // <UL>, or a stray one) or one nested too deep stays at the level around it.
    const Level around = levels.back();
    if (around.list->empty() || around.depth >= kMaxSitemapDepth) {
      levels.push_back(around);
    } else {
      levels.push_back({&around.list->back().children, around.depth + 1});
    }
  }

  void CloseList() {
    if (levels.size() > 1) {
      levels.pop_back();
    }
  }

  void Param(const QString& name, const QString& value) {
    if (name.compare(u"Name", Qt::CaseInsensitive) == 0) {
      if (current.name.isEmpty()) {
        current.name = value;
      } else {
        pendingTitle = value;
      }
    } else if (name.compare(u"Local", Qt::CaseInsensitive) == 0) {
      current.topics.push_back({pendingTitle.isEmpty() ? current.name : pendingTitle, value});
      pendingTitle.clear();
    } else if (name.compare(u"See Also", Qt::CaseInsensitive) == 0) {
      current.seeAlso = value;
    }
  }

  void EndObject() {
    inObject = false;
    if (!current.name.isEmpty()) {
      levels.back().list->push_back(std::move(current));
    }
    current = SitemapEntry{};
    pendingTitle.clear();
  }
};

}  // namespace

std::vector<SitemapEntry> ParseSitemap(QStringView html) {
  Builder builder;
  ForEachTag(html, [&builder](const HtmlTag& tag) {
    if (tag.name == u"ul") {
      builder.OpenList();
    } else if (tag.name == u"/ul") {
      builder.CloseList();
    } else if (tag.name == u"object") {
      builder.inObject = tag.attributes.value(u"type"_s).compare(u"text/sitemap", Qt::CaseInsensitive) == 0;
    } else if (tag.name == u"param" && builder.inObject) {
      builder.Param(tag.attributes.value(u"name"_s), tag.attributes.value(u"value"_s));
    } else if (tag.name == u"/object" && builder.inObject) {
      builder.EndObject();
    }
  });
  return std::move(builder.root);
}

}  // namespace meresszim
