#include "platform/helpviewer/sitemap.h"

#include "platform/helpviewer/html_scan.h"

namespace meresszim {

using namespace Qt::StringLiterals;

namespace {

// While parsing, `levels` holds the list of each open <UL>; a new <UL> nests under the last
// entry of the list around it. Entries are appended only when their </OBJECT> arrives.
struct Builder {
  std::vector<SitemapEntry> root;
  std::vector<std::vector<SitemapEntry>*> levels{&root};
  bool inObject = false;
  SitemapEntry current;
  QString pendingTitle;

  void OpenList() {
    // A list nests under the last entry before it; one with no entry before it (the outermost
    // <UL>, or a stray one) stays at the level around it.
    std::vector<SitemapEntry>* list = levels.back();
    levels.push_back(list->empty() ? list : &list->back().children);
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
      levels.back()->push_back(std::move(current));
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
