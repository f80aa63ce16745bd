// The full-text search of the viewer: a word index over the topics' text, built when the
// first search runs. A query word matches every indexed word that begins with it, so "mérés"
// also finds "mérések"; a topic must match every word of the query. Case and accents do not
// count: "eredmenyfajl" finds "Eredményfájl".
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <map>
#include <vector>

namespace meresszim {

// A text as the viewer compares what the user types: case-folded, with the accents taken
// off, so that "eredmenyfajl" and "Eredményfájl" are one.
QString SearchForm(QStringView text);

class WordIndex final {
 public:
  struct Hit {
    QString path;
    QString title;
    int score = 0;  // occurrences of the query's words
  };

  void AddDocument(const QString& path, const QString& title, QStringView text);

  // Best first; ties in title order. titlesOnly searches the titles alone.
  std::vector<Hit> Search(QStringView query, bool titlesOnly = false) const;

  // Case-folded words without accents: runs of letters and digits.
  static QStringList Words(QStringView text);

 private:
  struct Document {
    QString path;
    QString title;
  };
  using Postings = std::map<QString, std::map<int, int>>;  // word -> document -> count

  std::vector<Document> documents_;
  Postings text_;
  Postings titles_;
};

}  // namespace meresszim
