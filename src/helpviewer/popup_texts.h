// The text file of a help file's text popups ("WhatTopic.txt"): each popup starts with a line
// ".topic <number>" and runs to the next such line; the lines in between are its text.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <map>

namespace meresszim {

// Numbers may be decimal or 0x-prefixed hexadecimal. A ".topic" line with a symbolic name is
// skipped with its text: help files compiled by chmcmd keep no table of names. Blank lines at
// the start and end of a text are dropped; blank lines inside it separate paragraphs. The
// first text of a number wins.
std::map<std::uint32_t, QString> ParsePopupTexts(QStringView fileText);

}  // namespace meresszim
