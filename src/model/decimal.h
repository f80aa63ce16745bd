// Decimal numbers reach the program typed with either "." or ",", whatever the user's locale.
// ParseDecimal rewrites the text to the user's separator and lets the locale read it;
// FormatNumber is the one way a double becomes text anywhere in the program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>


namespace meresszim {

// The general number text: at most 15 significant digits, the user's decimal separator,
// no digit grouping, no trailing zeros.
std::string FormatNumber(double value);

// The user's decimal separator, from the text of 0.1 as it comes back from `echo` (the
// window's hidden text box; the identity where there is no window).
std::string DetectDecimalSeparator(const std::function<std::string(const std::string&)>& echo);

// The detected separator as one character, for the data-file library: ',' or '.' ('.' while
// it is not yet detected, that is, empty).
char DecimalSeparatorChar(std::string_view decimalSeparator);

// The number the text denotes, nullopt for a text that is not a number (also an empty one).
// With an empty separator (not yet detected) the text is read unchanged.
std::optional<double> ReadDecimal(std::string text, std::string_view decimalSeparator);

// ReadDecimal, with 0 for a text that is not a number.
double ParseDecimal(std::string text, std::string_view decimalSeparator);

}  // namespace meresszim
