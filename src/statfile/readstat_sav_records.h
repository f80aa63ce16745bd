// The dictionary of an SPSS file (.sav, .zsav) read record by record by this library itself, for
// what ReadStat's reader does not hand out or gets wrong, and ReadStat's written dictionary
// mended before it reaches the file:
//
//   * what a rewrite cannot keep: variable roles, custom attributes, multiple-response sets,
//     variable sets, date information, write formats unlike the print formats, and records of
//     kinds nobody here knows, each named, so that nothing is lost without its user agreeing;
//   * each variable's alignment, which ReadStat reads but does not pass on;
//   * the declared width of each very long string (over 255 bytes). ReadStat's reader keeps one
//     byte too few of a text that fills such a width whole (a 32,767-byte text comes back as
//     32,766 bytes): its buffer is as long as the width, and it drops one byte for every segment
//     ended, also after segments past the text's end. The reader is therefore shown a larger
//     width of the same number of digits and segments (same-length patches of the bytes it
//     reads); the true width is put back into the column afterwards;
//   * ReadStat's writer names the segments of a very long string after the first five letters of
//     its name and one of 36 characters, so that a text of more than 36 segments (9,072 bytes)
//     repeats names, which SPSS and PSPP rename with a warning each. Repeated names are replaced
//     by unique ones before the dictionary is written.
//
// The layout is that of PSPP's "System File Format" description: a 176-byte header, then
// records of types 2 (variable), 3 and 4 (value labels), 6 (documents), 7 (extensions, by
// subtype) and 999 (end of the dictionary). Every length is checked against the bytes there are
// before anything is read or allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "statfile/formats.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// Bytes a parser is shown instead of the file's own at `offset`, as many as the file has there.
struct BytePatch {
  std::int64_t offset = 0;
  std::string bytes;
};

// What an SPSS dictionary tells of one column (in ReadStat's order) beyond ReadStat's callbacks.
struct SavColumnInfo {
  int alignment = 0;  // as readstat_alignment_t; 0: the file has no display record
  int textWidth = 0;  // the declared width of a very long string; 0 for other columns
  // Where no larger width could be shown (widths of 252 × k bytes): the length ReadStat's reader
  // cuts a text filling the width whole to, so that a text of this length may be one it cut;
  // 0 when it cuts none.
  int cutLength = 0;
};

struct SavDictionaryInfo {
  std::vector<SavColumnInfo> columns;
  std::vector<StaUnkeptContent> unkept;
  std::vector<BytePatch> readerPatches;  // very long strings' widths, as ReadStat's reader should see them
};

// Fills `size` bytes at `offset`; false when there are not that many.
using ReadAt = std::function<bool(std::int64_t offset, void* out, std::size_t size)>;

// Reads the dictionary of an SPSS file of `fileSize` bytes. kCorrupt for a dictionary that
// contradicts itself or ends early; a record this library does not know is reported in
// info.unkept, never refused.
StaError ScanSavDictionary(const ReadAt& read, std::int64_t fileSize, SavDictionaryInfo& info,
                           std::string* detail);

// How long a text filling a very long string of `width` bytes whole comes back through
// ReadStat's reader, shown the largest width this library can show it for a file whose width
// field is written without leading zeros (as ReadStat's writer writes it): `width`, except for a
// few widths of 252 × k bytes, where it is one byte less.
int SavLengthReadBackOfFullText(int width);

// Gives every segment of a very long string a name that no other variable bears, in place, in
// `bytes`: the start of an SPSS file as ReadStat's writer made it, its whole dictionary at
// least. kInternal when the dictionary is not whole there.
StaError MendSegmentNames(std::string& bytes, std::string* detail);

}  // namespace meresszim::statfile
