// The contents of one data file held in memory, whatever its format. An open file is read whole
// into a Dataset; the twelve functions work on it, and a commit writes it back through the
// file's store (a database for .sta, a whole new file for the exchange formats).
//
// Numbers are doubles with NaN as the missing value. Text columns (allowed in the exchange
// formats, where a design may carry run labels beside its factors) are kept and written back
// unchanged; reading a number from one fails with StaError::kTextVariable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "statfile/status.h"

namespace meresszim::statfile {

// Large blocks of numbers come from memory that the system may back with huge pages: touching a
// million-case column page by page costs more than simulating it on some virtual machines.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  static constexpr std::size_t kHugePage = std::size_t{1} << 21;

  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
#ifdef _WIN32
    // Windows frees an aligned block only with _aligned_free: every block is one, so that
    // deallocate need not know which kind it frees.
    void* block = bytes >= kHugePage ? AllocateLarge(bytes) : _aligned_malloc(bytes, alignof(std::max_align_t));
#else
    void* block = bytes >= kHugePage ? AllocateLarge(bytes) : std::malloc(bytes);
#endif
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
  }
  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }

 private:
  static void* AllocateLarge(std::size_t bytes);
};

void AdviseHugePages(void* block, std::size_t bytes) noexcept;

// Gives the whole pages between `from` and `to` back to the system, for a buffer read once from
// front to back: what lies there reads as zeros afterwards. Nothing where pages cannot be given.
void ReleasePages(const char* from, const char* to) noexcept;

template <class T>
void* LargeBlockAllocator<T>::AllocateLarge(std::size_t bytes) {
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
#ifdef _WIN32
  void* block = _aligned_malloc(rounded, kHugePage);  // freed with _aligned_free
#else
  void* block = std::aligned_alloc(kHugePage, rounded);
#endif
  if (block != nullptr) AdviseHugePages(block, rounded);
  return block;
}

using Numbers = std::vector<double, LargeBlockAllocator<double>>;

enum class ColumnKind { Number, Text };

// How an exchange format stores the numbers of a column (Stata has several kinds); Double for the
// formats with one kind of number. A column whose values no longer fit its kind is written as
// Double.
enum class NumberStorage : std::uint8_t { Double, Float, Int32, Int16, Int8 };

// What an exchange format says about a column beyond its values, kept so that rewriting the file
// loses none of it. Formats fill what they know and ignore the rest.
struct ColumnMeta {
  std::string label;     // variable label
  std::string format;    // print format, as the format spells it
  int displayWidth = 0;  // 0: the format's default
  int decimals = 0;
  int measure = 0;            // the format's own code
  int alignment = 0;          // the format's own code
  int storageWidth = 0;       // bytes of a text column; 0: as needed
  std::string valueLabelSet;  // name of the label set (Stata)
  std::vector<std::pair<double, std::string>> valueLabels;
  std::vector<std::pair<std::string, std::string>> textValueLabels;
  std::vector<std::pair<char, std::string>> taggedValueLabels;  // labels of Stata's .a … .z
  std::vector<double> missingValues;                            // user-missing values (SPSS)
  std::optional<std::pair<double, double>> missingRange;        // user-missing range (SPSS)
  std::vector<std::string> textMissingValues;                   // user-missing values of a text column (SPSS)
  NumberStorage numberStorage = NumberStorage::Double;
  std::vector<char> missingTags;  // per case, Stata's .a … .z; empty: none
  bool frequencyWeight = false;   // the file's weight variable (SPSS)
};

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::Number;
  Numbers numbers;                 // one per case when kind is Number
  std::vector<std::string> texts;  // one per case when kind is Text
  ColumnMeta meta;
};

// The character encoding of a CSV file's bytes: UTF-8, UTF-16 (with its byte-order mark, as a
// spreadsheet's "Unicode text"), or a Windows code page (what a spreadsheet saves as plain CSV).
enum class CsvEncoding : std::uint8_t { Utf8, Utf16Le, Utf16Be, CodePage };

// How a CSV file was written, so that it is written back the same way.
struct CsvDialect {
  char separator = ',';
  char decimalPoint = '.';
  bool byteOrderMark = false;
  bool crlf = false;
  CsvEncoding encoding = CsvEncoding::Utf8;
  std::uint16_t codePage = 0;  // of CsvEncoding::CodePage: Windows' number of it (1250, …)
  // A new file for spreadsheets: UTF-8 with a byte-order mark when its names or texts go beyond
  // ASCII, since a spreadsheet reads a CSV file without one in the system's code page.
  bool markIfBeyondAscii = false;
};

// The dialect of a new CSV file for a user whose decimal separator is `decimalSeparator`, and the
// one a file that does not show its own is read in: ',' gives the ';'-separated dialect that
// spreadsheets write under such a locale, anything else the ','-separated one; UTF-8, with a
// byte-order mark when the file holds text beyond ASCII.
CsvDialect CsvDialectFor(char decimalSeparator) noexcept;

// How an SPSS file compresses its cases: none, SPSS's bytecodes (what SPSS writes by default), or
// bytecodes and zlib (.zsav).
enum class SavCompression : std::uint8_t { None, Rows, Binary };

struct Dataset {
  std::vector<Column> columns;
  std::int32_t caseCount = 0;
  // File-level properties of the exchange formats.
  std::string fileLabel;
  std::string sheetName;  // a workbook's: the worksheet the cases were read from
  CsvDialect csvDialect;
  int stataVersion = 0;  // the format version a Stata file came in (113 … 119); 0: a new file
  SavCompression savCompression = SavCompression::Rows;
  // SPSS document lines and Stata notes, in their order.
  std::vector<std::string> notes;
  // What the file this was read from holds beyond what a rewrite keeps; a DataFile refuses to
  // commit over it until its user agrees to lose it.
  std::vector<StaUnkeptContent> unkept;
};

// What `unkept` names, in English, for a failure's detail: "variable roles (X1, Blokk); …".
std::string UnkeptContentText(const std::vector<StaUnkeptContent>& unkept);

// Whether a writer can take `dataset` at all: kUnsupportedContent with `noColumns` as the detail
// when it has no column, kInternal when its case count is negative or a column holds another
// number of values.
StaError CheckShape(const Dataset& dataset, const char* noColumns, std::string* detail);

}  // namespace meresszim::statfile
