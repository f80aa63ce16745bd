/*
 * Builds an in-memory inverted index of documents for word search. AddDocument numbers each
 * document in the order it is added and counts its words in a text map and a title map. Search
 * matches each query word as a prefix, keeps only the documents that match every word, and ranks
 * them by their summed counts.
 */
#include "helpviewer/word_index.h"

#include <algorithm>
#include <optional>

namespace meresszim {

// Decomposes, drops non-spacing marks and case-folds, so "Mérés" and "meres" share the form
// "meres".
QString SearchForm(QStringView text) {
  const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
  QString plain;
  plain.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) plain.append(c);
  }
  return plain.toCaseFolded();
}

QStringList WordIndex::Words(QStringView text) {
  QStringList words;
  qsizetype start = -1;
  // The loop runs one step past the end so that a word ending the text is closed too.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool inWord = i < text.size() && text.at(i).isLetterOrNumber();
    if (inWord && start < 0) {
      start = i;
    } else if (!inWord && start >= 0) {
      words.append(SearchForm(text.sliced(start, i - start)));
      start = -1;
    }
  }
  return words;
}

void WordIndex::AddDocument(const QString& path, const QString& title, QStringView text) {
  const int document = static_cast<int>(documents_.size());
  documents_.push_back({path, title});
  for (const QString& word : Words(title)) {
    ++titles_[word][document];
    // Title words are counted in the text postings as well, so a full-text search also finds them.
    ++text_[word][document];
  }
  for (const QString& word : Words(text)) {
    ++text_[word][document];
  }
}

std::vector<WordIndex::Hit> WordIndex::Search(QStringView query, bool titlesOnly) const {
  const Postings& postings = titlesOnly ? titles_ : text_;
  std::optional<std::map<int, int>> scores;
  for (const QString& word : Words(query)) {
    std::map<int, int> matches;
    // Keys are sorted, so every word starting with the query word lies from lower_bound on: "mer"
    // gathers both "meres" and "mero".
    for (auto it = postings.lower_bound(word); it != postings.end() && it->first.startsWith(word); ++it) {
      for (const auto& [document, count] : it->second) {
        matches[document] += count;
      }
    }
    if (!scores.has_value()) {
      scores = std::move(matches);
      continue;
    }
    std::map<int, int> both;
    for (const auto& [document, count] : matches) {
      if (const auto found = scores->find(document); found != scores->end()) {
        both[document] = found->second + count;
      }
    }
    scores = std::move(both);
  }

  std::vector<Hit> hits;
  if (scores.has_value()) {
    for (const auto& [document, score] : *scores) {
      hits.push_back({documents_[static_cast<std::size_t>(document)].path,
                      documents_[static_cast<std::size_t>(document)].title, score});
    }
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.score != b.score) {
      return a.score > b.score;
    }
    return a.title.localeAwareCompare(b.title) < 0;
  });
  return hits;
}

}  // namespace meresszim
