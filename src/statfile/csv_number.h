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
// Up to this long, a plain decimal is most often one that ParseSimpleDecimal reads by itself.
inline constexpr std::size_t kShortCell = 16;

// Where a plain decimal ("-12,5", "3", "1.5e-3") ends: an optional minus, digits with at most
// one decimal separator among them, and an optional exponent.
struct PlainDecimal {
  const char* stop = nullptr;  // the first byte after it; nullptr when none starts there
  bool exact = false;          // its value was read
};

// Reads the plain decimal that starts at `p`, up to the first byte that is none of its own.
// Exactly, into `value`, when its digits make an integer of at most 2^53 and its power of ten is
// exact as a double (at most 10^22): a single multiplication or division by that power rounds
// once, as a correctly rounded reader must. Long mantissas, large exponents and anything else are
// left to from_chars and the general reader.
inline PlainDecimal ScanPlainDecimal(const char* p, const char* const end, char decimalPoint, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  bool negative = false;
  if (p != end && *p == '-') {
    negative = true;
    ++p;
  }
  // Up to 19 digits fit the integer; past them it wraps, and the value is not read here.
  std::uint64_t mantissa = 0;
  const char* const whole = p;
  for (; p != end && unsigned(*p - '0') < 10; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
  std::ptrdiff_t digits = p - whole;
  int exponent = 0;  // of ten
  if (p != end && *p == decimalPoint) {
    const char* const fraction = ++p;
    for (; p != end && unsigned(*p - '0') < 10; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
    digits += p - fraction;
    exponent = -int(p - fraction);
  }
  if (digits == 0) return {};
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool down = false;
    if (p != end && (*p == '-' || *p == '+')) down = *p++ == '-';
    const char* const written = p;
    int power = 0;
    for (; p != end && unsigned(*p - '0') < 10; ++p) {
      if (power > 999) return {};
      power = power * 10 + (*p - '0');
    }
    if (p == written) return {};
    exponent += down ? -power : power;
  }
  if (digits > 19 || mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
    return {p, false};
  }
  double result = double(mantissa);
  if (mantissa != 0) result = exponent < 0 ? result / kPowers[-exponent] : result * kPowers[exponent];
  value = negative ? -result : result;
  return {p, true};
}

// A cell that is a plain decimal read exactly by ScanPlainDecimal; false for anything else.
inline bool ParseSimpleDecimal(std::string_view cell, char decimalPoint, double& value) {
  const char* const end = cell.data() + cell.size();
  double read = 0;
  const PlainDecimal plain = ScanPlainDecimal(cell.data(), end, decimalPoint, read);
  if (plain.stop != end || !plain.exact) return false;
  value = read;
  return true;
}

// The bytes of `word` equal to `byte`, each marked by its high bit (no borrow crosses a byte).
inline std::uint64_t MarkBytes(std::uint64_t word, char byte) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ (0x0101010101010101 * static_cast<unsigned char>(byte));
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The common cell, a plain number ("-12,5", "3", "1.5e-3", "123.45678901234567"), read by
// from_chars straight from the cell, or from a copy with the decimal comma made a point; taken
// when from_chars reads it all and it starts as a number does (a digit or the decimal separator,
// after an optional minus). Such a cell is one that the general reader below hands to the very
// same call: it has no blanks around it, is no missing-value word, has no plus sign in front and
// no separator but the dialect's. False otherwise, for the general reader to decide.
inline bool ParsePlainNumber(std::string_view cell, char decimalPoint, double& value) {
  const std::size_t size = cell.size();
  if (size == 0 || size >= kNumberCellRoom) return false;
  const char lead = cell[cell[0] == '-' && size > 1 ? 1 : 0];
  if (unsigned(lead - '0') >= 10 && lead != decimalPoint) return false;
  const char* text = cell.data();
  char buffer[kNumberCellRoom];
  if (decimalPoint != '.') {
    // Eight bytes at a time; a point of the cell's own is one the general reader refuses.
    const std::uint64_t swap = static_cast<unsigned char>(decimalPoint ^ '.');
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, cell.data() + i, sizeof word);
      if (MarkBytes(word, '.') != 0) return false;
      word ^= (MarkBytes(word, decimalPoint) >> 7) * swap;
      std::memcpy(buffer + i, &word, sizeof word);
    }
    for (; i < size; ++i) {
      if (cell[i] == '.') return false;
      buffer[i] = cell[i] == decimalPoint ? '.' : cell[i];
    }
    text = buffer;
  }
  const auto [end, error] = std::from_chars(text, text + size, value, std::chars_format::general);
  return end == text + size && error == std::errc();
}

// strtod in the C locale, for the rare values from_chars reports as out of range.
double ParseOutOfRange(const char* text);

// Whether `cell` reads as a number (or a missing value) in a dialect with this decimal separator.
inline bool ParseCsvNumber(std::string_view cell, char decimalPoint, double& value) {
  // Most cells: the shortest form of most doubles, 17 digits, read by from_chars; a short one, as
  // a spreadsheet or a person writes it, read fastest by ParseSimpleDecimal.
  if (cell.size() > kShortCell && ParsePlainNumber(cell, decimalPoint, value)) return true;
  if (ParseSimpleDecimal(cell, decimalPoint, value)) return true;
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
