// Numbers in CSV cells, both ways: read in a dialect's decimal separator with from_chars, written
// in their shortest exact form with to_chars; no streams, no locale. Inline: a series run reads
// and writes millions of cells. Private to the CSV parts.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "statfile/csv_syntax.h"

namespace meresszim::statfile {

inline bool IsMissingToken(std::string_view cell) { return cell.empty() || cell == "NA" || cell == "NaN" || cell == "nan"; }

// strtod in the C locale, for the rare values from_chars reports as out of range.
double ParseOutOfRange(const char* text);

// Whether `cell` reads as a number (or a missing value) in a dialect with this decimal separator.
inline bool ParseCsvNumber(std::string_view cell, char decimalPoint, double& value) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
  if (IsMissingToken(cell)) {
    value = kStaMissing;
    return true;
  }
  char buffer[128];
  if (cell.size() >= sizeof buffer) return false;
  std::size_t length = 0;
  std::size_t start = 0;
  if (cell[0] == '+' && cell.size() > 1 && cell[1] != '-' && cell[1] != '+') start = 1;
  for (std::size_t i = start; i < cell.size(); ++i) {
    char c = cell[i];
    if (c == decimalPoint) {
      c = '.';
    } else if (c == '.' || c == ',') {
      return false;  // the other dialect's separator, or digit grouping
    }
    buffer[length++] = c;
  }
  buffer[length] = '\0';
  // "nan(...)" and friends are not numbers a spreadsheet writes.
  if (length > 0 && (buffer[length - 1] == ')')) return false;
  const auto [end, error] = std::from_chars(buffer, buffer + length, value, std::chars_format::general);
  if (end != buffer + length) return false;
  if (error == std::errc::result_out_of_range) {
    value = ParseOutOfRange(buffer);
    return true;
  }
  return error == std::errc();
}

// Whether a field is a number (or a missing value) in the dialect. Quoting does not make a
// number text: a spreadsheet may quote every number with a decimal comma, and R, LibreOffice and
// gretl read those as numbers. A quoted field is missing only when it is empty; a quoted "NA" is
// a text.
inline bool IsNumberField(const Field& field, char decimalPoint, double& value) {
  if (!ParseCsvNumber(field.text, decimalPoint, value)) return false;
  return !field.quoted || field.text.empty() || !std::isnan(value);
}

// The longest shortest form of a double ("-2.2250738585072014e-308") and then some.
inline constexpr std::size_t kNumberRoom = 32;

// Writes `value` at `at` (kNumberRoom bytes there) with `decimalPoint`; returns the end.
inline char* FormatCsvNumber(char* at, double value, char decimalPoint) {
  char* const end = std::to_chars(at, at + kNumberRoom, value).ptr;  // every shortest double fits
  if (decimalPoint != '.') {
    // The point comes within the first few digits, nearer than a call to memchr pays off.
    for (; at != end; ++at) {
      if (*at == '.') {
        *at = decimalPoint;
        break;
      }
    }
  }
  return end;
}

}  // namespace meresszim::statfile
