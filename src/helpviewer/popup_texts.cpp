/*
 * Splits a popup text file at its ".topic" lines into a map from topic number to text; the lines
 * after each topic line are collected and stored by the finish step, which runs at the next topic
 * line and at the end of the file.
 */
#include "helpviewer/popup_texts.h"

#include <QStringList>
#include <optional>

namespace meresszim {
namespace {

QStringView RightTrimmed(QStringView line) {
  while (!line.isEmpty() && line.back().isSpace()) {
    line.chop(1);
  }
  return line;
}

bool IsTopicLine(QStringView trimmed) {
  // Needs a space or the end after the word: ".topic 5" matches, ".topical" does not.
  return trimmed.startsWith(u".topic", Qt::CaseInsensitive) &&
         (trimmed.size() == 6 || trimmed.at(6).isSpace());
}

// The number of a ".topic" line; nullopt for a symbolic or malformed one.
std::optional<std::uint32_t> TopicNumber(QStringView trimmed) {
  const QStringView token = trimmed.sliced(6).trimmed();
  bool ok = false;
  const std::uint32_t number =
      token.startsWith(u"0x", Qt::CaseInsensitive) ? token.sliced(2).toUInt(&ok, 16) : token.toUInt(&ok, 10);
  return ok ? std::optional<std::uint32_t>(number) : std::nullopt;
}

}  // namespace

std::map<std::uint32_t, QString> ParsePopupTexts(QStringView fileText) {
  std::map<std::uint32_t, QString> texts;
  std::optional<std::uint32_t> current;
  QStringList lines;

  const auto finish = [&texts, &current, &lines] {
    while (!lines.isEmpty() && lines.front().isEmpty()) {
      lines.removeFirst();
    }
    while (!lines.isEmpty() && lines.back().isEmpty()) {
      lines.removeLast();
    }
    if (current.has_value() && !lines.isEmpty()) {
      // try_emplace keeps the first text of a repeated number; lines under a symbolic topic have
      // no number and are dropped.
      texts.try_emplace(*current, lines.join(u'\n'));
    }
    current.reset();
    lines.clear();
  };

  for (const QStringView line : fileText.split(u'\n')) {
    const QStringView trimmed = line.trimmed();
    if (IsTopicLine(trimmed)) {
      finish();
      current = TopicNumber(trimmed);
    } else {
      // Whitespace-only lines become empty so finish can trim them at the ends; other lines keep
      // their leading indentation.
      lines.append(trimmed.isEmpty() ? QString() : RightTrimmed(line).toString());
    }
  }
  finish();
  return texts;
}

}  // namespace meresszim
