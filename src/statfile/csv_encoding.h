// The character encodings of CSV files as spreadsheets save them, told at reading and kept for
// writing back: UTF-8 with or without a byte-order mark, UTF-16 with one (a spreadsheet's
// tab-separated "Unicode text"), and otherwise the code page plain text is saved in here (see
// AnsiCodePage). The parser and the writer work on UTF-8 alone; these convert at the edges.
// Private to the CSV parts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// The file's `bytes` as UTF-8 text without a byte-order mark: a view into `bytes` when they are
// UTF-8 already, else into `storage`. Sets the encoding, code page and byte-order mark of
// `dialect`. Bytes that are not text in the encoding told are kCorrupt with the line named.
StaError DecodeCsvText(std::string_view bytes, std::string& storage, std::string_view& text, CsvDialect& dialect,
                       std::string* detail);

// The encoding's name as a user knows it ("Windows-1250", "UTF-16LE").
std::string EncodingName(const CsvDialect& dialect);

// Whether a name or text can be written in the dialect's encoding (UTF-8 takes any bytes, as it
// always has; UTF-16 takes valid UTF-8; a code page what it has characters for).
bool Encodable(std::string_view text, const CsvDialect& dialect);

// Converts UTF-8 text, handed over in pieces that may end inside a character, into the dialect's
// encoding; UTF-8 passes through untouched (Passes()).
class CsvEncoder final {
 public:
  explicit CsvEncoder(const CsvDialect& dialect) : dialect_(dialect) {}

  bool Passes() const { return dialect_.encoding == CsvEncoding::Utf8; }
  // Appends the encoding of `piece`, keeping an unfinished last character for the next call (or
  // failing on it when `last`); false on a character the encoding cannot hold.
  bool Encode(std::string_view piece, bool last, std::string& out);

 private:
  CsvDialect dialect_;
  std::string carry_;  // the start of a character cut at the end of the last piece
  std::string joined_;
  std::string converted_;
};

}  // namespace meresszim::statfile
