// The fields of a CSV file as its parsers see them: a field's text and whether it was quoted,
// and the splitter that reads the records of one dialect field by field. Shared by the dialect
// detection (csv_dialect.cpp) and the parser (csv_read.cpp); private to them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "statfile/status.h"

namespace meresszim::statfile {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class FieldEnd { Separator, Line, File };

struct Field {
  std::string_view text;  // unescaped
  bool quoted = false;
};

// The longest field read: far beyond any name or cell of a design, and small enough that a
// damaged or hostile file is refused before it takes memory and time.
inline constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;

// Splits records of one dialect. Each call to Next reads one field.
class Splitter final {
 public:
  Splitter(std::string_view bytes, char separator)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), sep_(separator) {
    for (const char stop : {separator, '\n', '\r'}) ends_[static_cast<unsigned char>(stop)] = true;
  }

  bool AtEnd() const { return p_ == end_; }
  long long Line() const { return line_; }
  bool SawCrlf() const { return sawCrlf_; }
  const std::string& Error() const { return error_; }
  StaError ErrorStatus() const { return errorStatus_; }

  // Where the next field starts.
  const char* Position() const { return p_; }
  // The last field as it stands in the file, quotes and all; what ended it (a separator, a line
  // end or nothing) runs from there to Position().
  std::string_view RawField() const { return std::string_view(rawStart_, std::size_t(rawEnd_ - rawStart_)); }
  const char* RawFieldEnd() const { return rawEnd_; }

  // Takes the unquoted field from Position() to `stop`, which the caller has read itself, no
  // further than kMaxFieldBytes on; false, with nothing taken, when no field ends there.
  bool TakeFieldTo(const char* stop, FieldEnd& ending) {
    if (stop != end_ && !ends_[static_cast<unsigned char>(*stop)]) return false;
    rawStart_ = p_;
    p_ = stop;
    EndField(ending);
    return true;
  }

  // Reads one field; false on malformed quoting (Error() says why).
  bool Next(Field& field, FieldEnd& ending) {
    rawStart_ = p_;
    if (p_ != end_ && *p_ == '"') {
      const long long startLine = line_;
      scratch_.clear();
      ++p_;
      for (;;) {
        // Looked for no further than a field may reach.
        const std::size_t reach = std::min(std::size_t(end_ - p_), kMaxFieldBytes - scratch_.size() + 1);
        const char* quote = static_cast<const char*>(std::memchr(p_, '"', reach));
        if (quote == nullptr && reach < std::size_t(end_ - p_)) return TooLong(startLine);
        if (quote == nullptr) {
          error_ = "line " + std::to_string(startLine) + ": a quoted field is not closed";
          return false;
        }
        if (scratch_.size() + std::size_t(quote - p_) > kMaxFieldBytes) return TooLong(startLine);
        line_ += std::count(p_, quote, '\n');
        scratch_.append(p_, quote);
        p_ = quote + 1;
        if (p_ != end_ && *p_ == '"') {
          scratch_ += '"';
          ++p_;
          continue;
        }
        break;
      }
      field.text = scratch_;
      field.quoted = true;
      if (!EndField(ending)) {
        error_ = "line " + std::to_string(line_) + ": text after the closing quote of a field";
        return false;
      }
      return true;
    }
    const char* start = p_;
    const char* limit = std::size_t(end_ - p_) > kMaxFieldBytes ? p_ + kMaxFieldBytes + 1 : end_;
    p_ = SkipToFieldEnd(p_, limit);
    if (std::size_t(p_ - start) > kMaxFieldBytes) return TooLong(line_);
    field.text = std::string_view(start, std::size_t(p_ - start));
    field.quoted = false;
    EndField(ending);
    return true;
  }

 private:
  // The first byte from `p` before `limit` that ends an unquoted field, or `limit`. Eight bytes
  // at a time where the machine stores words little-endian: a field of a design is a number of
  // a dozen or more digits, and a byte at a time costs a branch on every one of them.
  const char* SkipToFieldEnd(const char* p, const char* limit) const {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101;
      constexpr std::uint64_t kHighs = 0x8080808080808080;
      // The high bit of each byte of `word` that equals the byte of `pattern`; a borrow may
      // mark bytes after the first such byte too, but never one before it.
      const auto equalBytes = [](std::uint64_t word, std::uint64_t pattern) {
        const std::uint64_t x = word ^ pattern;
        return (x - kOnes) & ~x & kHighs;
      };
      const std::uint64_t separators = kOnes * static_cast<unsigned char>(sep_);
      for (; limit - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t found =
            equalBytes(word, separators) | equalBytes(word, kOnes * '\n') | equalBytes(word, kOnes * '\r');
        if (found != 0) return p + std::countr_zero(found) / 8;
      }
    }
    while (p != limit && !ends_[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  bool TooLong(long long line) {
    error_ = "line " + std::to_string(line) + ": a field longer than " + std::to_string(kMaxFieldBytes) + " bytes";
    errorStatus_ = StaError::kUnsupportedContent;
    return false;
  }

  bool EndField(FieldEnd& ending) {
    rawEnd_ = p_;
    if (p_ == end_) {
      ending = FieldEnd::File;
      return true;
    }
    if (*p_ == sep_) {
      ++p_;
      ending = FieldEnd::Separator;
      return true;
    }
    if (*p_ == '\r') {
      ++p_;
      if (p_ != end_ && *p_ == '\n') {
        ++p_;
        sawCrlf_ = sawCrlf_ || !sawLineEnd_;
      }
      sawLineEnd_ = true;
      ++line_;
      ending = p_ == end_ ? FieldEnd::File : FieldEnd::Line;
      return true;
    }
    if (*p_ == '\n') {
      ++p_;
      sawLineEnd_ = true;
      ++line_;
      ending = p_ == end_ ? FieldEnd::File : FieldEnd::Line;
      return true;
    }
    return false;
  }

  const char* p_;
  const char* end_;
  const char* rawStart_ = nullptr;
  const char* rawEnd_ = nullptr;
  char sep_;
  std::array<bool, 256> ends_{};  // the bytes that end an unquoted field
  long long line_ = 1;
  bool sawLineEnd_ = false;
  bool sawCrlf_ = false;  // the first line end is CRLF
  std::string scratch_;
  std::string error_;
  StaError errorStatus_ = StaError::kCorrupt;
};

}  // namespace meresszim::statfile
