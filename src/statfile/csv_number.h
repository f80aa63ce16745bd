// Numbers in CSV cells, both ways: read in a dialect's decimal separator with from_chars, written
// in their shortest exact form with to_chars; no streams, no locale. Inline: a series run reads
// and writes millions of cells. Private to the CSV parts.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "statfile/csv_syntax.h"

namespace meresszim::statfile {

inline bool IsMissingToken(std::string_view cell) { return cell.empty() || cell == "NA" || cell == "NaN" || cell == "nan"; }

// Cells no longer than this are read; a longer one is no number a spreadsheet writes.
inline constexpr std::size_t kNumberCellRoom = 128;

// A plain decimal that ParseSimpleDecimal cannot read exactly by itself, read by from_chars from
// the cell's own characters, the decimal comma (at `point`, when there is one) made a point: the
// very call the general reader makes for such a cell, without its copy and checks, which a plain
// decimal passes anyway. False when from_chars does not take it all or is out of range, for the
// general reader to decide.
inline bool ParsePlainWithFromChars(std::string_view cell, const char* point, double& value) {
  const char* text = cell.data();
  char buffer[kNumberCellRoom];
  if (point != nullptr && *point != '.') {
    if (cell.size() >= sizeof buffer) return false;
    std::memcpy(buffer, cell.data(), cell.size());
    buffer[point - cell.data()] = '.';
    text = buffer;
  }
  const auto [end, error] = std::from_chars(text, text + cell.size(), value, std::chars_format::general);
  return end == text + cell.size() && error == std::errc();
}

// The common plain decimal ("-12,5", "3", "1.5e-3"): an optional minus, digits with at most one
// decimal separator among them, and an optional exponent. Read without from_chars, exactly, when
// its digits make an integer below 2^53 and its power of ten is exact as a double (at most 10^22),
// so that a single multiplication or division by that power rounds once, as a correctly rounded
// reader must; otherwise (the shortest form of most doubles has 17 digits) by from_chars.
// False when the cell is anything else (large exponents, words, the other dialect's separator),
// for the general reader to decide.
inline bool ParseSimpleDecimal(std::string_view cell, char decimalPoint, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = cell.data();
  const char* const end = p + cell.size();
  bool negative = false;
  if (p != end && *p == '-') {
    negative = true;
    ++p;
  }
  // Up to 19 digits fit the integer; a longer run (it wraps) is left to the general reader.
  std::uint64_t mantissa = 0;
  const char* const whole = p;
  for (; p != end && unsigned(*p - '0') < 10; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
  std::ptrdiff_t digits = p - whole;
  int exponent = 0;  // of ten
  const char* point = nullptr;
  if (p != end && *p == decimalPoint) {
    point = p;
    const char* const fraction = ++p;
    for (; p != end && unsigned(*p - '0') < 10; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
    digits += p - fraction;
    exponent = -int(p - fraction);
  }
  if (digits == 0) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool down = false;
    if (p != end && (*p == '-' || *p == '+')) down = *p++ == '-';
    if (p == end) return false;
    int written = 0;
    for (; p != end && unsigned(*p - '0') < 10; ++p) {
      if (written > 999) return false;
      written = written * 10 + (*p - '0');
    }
    exponent += down ? -written : written;
  }
  if (p != end) return false;
  // Past 19 digits the integer has wrapped.
  if (digits > 19 || mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
    return cell.size() < kNumberCellRoom && ParsePlainWithFromChars(cell, point, value);
  }
  double result = double(mantissa);
  if (mantissa != 0) result = exponent < 0 ? result / kPowers[-exponent] : result * kPowers[exponent];
  value = negative ? -result : result;
  return true;
}

// strtod in the C locale, for the rare values from_chars reports as out of range.
double ParseOutOfRange(const char* text);

// Whether `cell` reads as a number (or a missing value) in a dialect with this decimal separator.
inline bool ParseCsvNumber(std::string_view cell, char decimalPoint, double& value) {
  if (ParseSimpleDecimal(cell, decimalPoint, value)) return true;  // most cells
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
  if (IsMissingToken(cell)) {
    value = kStaMissing;
    return true;
  }
  char buffer[kNumberCellRoom];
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
