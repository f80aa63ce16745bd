/*
 * Reads and writes decimal numbers through the user's QLocale with digit grouping turned off.
 * ReadDecimal first rewrites a typed '.' or ',' to the detected separator, so either is accepted;
 * ParseDecimal turns its failure into 0.
 */
#include "model/decimal.h"

#include <QLocale>
#include <QString>
#include <cmath>
#include <utility>

namespace meresszim {

namespace {

QLocale UserLocale() {
  QLocale locale;
  // Rejecting the group separator on reading makes a text that still holds one fail, instead of
  // being read with its grouping dropped.
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

void ReplaceFirst(std::string& text, char from, char to) {
  if (const auto pos = text.find(from); pos != std::string::npos) text[pos] = to;
}

}  // namespace

std::string FormatNumber(double value) { return UserLocale().toString(value, 'g', 15).toStdString(); }

std::string DetectDecimalSeparator(const std::function<std::string(const std::string&)>& echo) {
  const QString text = QString::fromStdString(echo(FormatNumber(0.1)));
  // The separator is the character after the leading 0 in the echoed text of 0.1. A reply shorter
  // than two characters gives the empty separator, which means not yet detected.
  return text.size() >= 2 ? QString(text.at(1)).toStdString() : std::string();
}

char DecimalSeparatorChar(std::string_view decimalSeparator) { return decimalSeparator == "," ? ',' : '.'; }

std::optional<double> ReadDecimal(std::string text, std::string_view decimalSeparator) {
  if (decimalSeparator == ".") {
    ReplaceFirst(text, ',', '.');
  } else if (decimalSeparator == ",") {
    // With ',' as the separator, a text that holds a '.' treats its first ',' as grouping:
    // "1,234.5" becomes "1234.5", then "1234,5".
    if (text.find('.') != std::string::npos) {
      if (const auto comma = text.find(','); comma != std::string::npos) text.erase(comma, 1);
    }
    ReplaceFirst(text, '.', ',');
  }
  bool ok = false;
  const double value = UserLocale().toDouble(QString::fromStdString(text), &ok);
  // The locale also reads "inf" and "nan"; neither is a number a user can mean.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

double ParseDecimal(std::string text, std::string_view decimalSeparator) {
  return ReadDecimal(std::move(text), decimalSeparator).value_or(0.0);
}

}  // namespace meresszim
