// The contents of one data file held in memory, whatever its format. An open file is read whole
// into a Dataset; the twelve functions work on it, and a commit writes it back through the
// file's store (a database for .sta, a whole new file for the exchange formats).
//
// Numbers are doubles with NaN as the missing value. Text columns (allowed in the exchange
// formats, where a design may carry run labels beside its factors) are kept and written back
// unchanged; reading a number from one fails with StaError::kTextVariable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meresszim::statfile {

enum class ColumnKind { Number, Text };

// How an exchange format stores the numbers of a column (Stata has several kinds); Double for the
// formats with one kind of number. A column whose values no longer fit its kind is written as
// Double.
enum class NumberStorage : std::uint8_t { Double, Float, Int32, Int16, Int8 };

// What an exchange format says about a column beyond its values, kept so that rewriting the file
// loses none of it. Formats fill what they know and ignore the rest.
struct ColumnMeta {
  std::string label;                                     // variable label
  std::string format;                                    // print format, as the format spells it
  int displayWidth = 0;                                  // 0: the format's default
  int decimals = 0;
  int measure = 0;                                       // the format's own code
  int alignment = 0;                                     // the format's own code
  int storageWidth = 0;                                  // bytes of a text column; 0: as needed
  std::string valueLabelSet;                             // name of the label set (Stata)
  std::vector<std::pair<double, std::string>> valueLabels;
  std::vector<std::pair<std::string, std::string>> textValueLabels;
  std::vector<std::pair<char, std::string>> taggedValueLabels;  // labels of Stata's .a … .z
  std::vector<double> missingValues;                     // user-missing values (SPSS)
  std::optional<std::pair<double, double>> missingRange;  // user-missing range (SPSS)
  std::vector<std::string> textMissingValues;            // user-missing values of a text column (SPSS)
  NumberStorage numberStorage = NumberStorage::Double;
  std::vector<char> missingTags;                         // per case, Stata's .a … .z; empty: none
};

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::Number;
  std::vector<double> numbers;     // one per case when kind is Number
  std::vector<std::string> texts;  // one per case when kind is Text
  ColumnMeta meta;
};

// How a CSV file was written, so that it is written back the same way.
struct CsvDialect {
  char separator = ',';
  char decimalPoint = '.';
  bool byteOrderMark = false;
  bool crlf = false;
};

struct Dataset {
  std::vector<Column> columns;
  std::int32_t caseCount = 0;
  // File-level properties of the exchange formats.
  std::string fileLabel;
  CsvDialect csvDialect;
};

}  // namespace meresszim::statfile
