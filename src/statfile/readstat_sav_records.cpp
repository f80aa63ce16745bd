// An SPSS file's dictionary, record by record; see readstat_sav_records.h.
#include "statfile/readstat_sav_records.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace meresszim::statfile {
namespace {

// Dictionary records start right after this fixed header, which holds the layout code at byte 64.
constexpr std::int64_t kHeaderBytes = 176;
constexpr int kLongestShortString = 255;  // beyond this a text is stored in segments
constexpr int kSegmentBytes = 252;        // what each segment counts for when segments are counted

// Reverses the four bytes, so 2 becomes 0x02000000 and back.
std::uint32_t Swapped(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// One record of the dictionary, where its parts are.
struct Record {
  // The record type as read: 2, 3, 4, 6, 7 or 999; any other type is refused.
  std::int32_t type = 0;
  std::int32_t subtype = 0;  // of type 7
  std::int64_t body = 0;     // of type 7: the first byte after its header
  // Of type 7: the element size times the count, in 64 bits.
  std::int64_t bodySize = 0;
  // Of type 2 (not continuations): the variable's type (0 number, 1 … 255 text width), its
  // formats, and where its 8-byte name is.
  std::int32_t variableType = 0;
  std::int32_t printFormat = 0;
  std::int32_t writeFormat = 0;
  // A file offset; MendSegmentNames writes a new 8-byte name there.
  std::int64_t nameOffset = 0;
  std::string shortName;
};

// Walks the dictionary from the end of the header to record 999, learning the byte order from the
// layout code, and offers bounded reads of record bodies and 32-bit integers. It holds the ReadAt
// by reference, so that ReadAt must outlive it.
class DictionaryReader final {
 public:
  DictionaryReader(const ReadAt& read, std::int64_t size) : read_(read), size_(size) {}

  // Every record up to the end of the dictionary.
  StaError Records(std::vector<Record>& records, std::string* detail) {
    char magic[4] = {};
    if (!read_(0, magic, 4) || (std::memcmp(magic, "$FL2", 4) != 0 && std::memcmp(magic, "$FL3", 4) != 0))
      return Fail(StaError::kNotDataFile, detail, "not an SPSS data file");
    // The layout code must read 2 or 3. If it does so only after swapping, every integer that Int
    // reads from then on is swapped.
    std::uint32_t layout = 0;
    if (!read_(64, &layout, 4)) return Fail(StaError::kCorrupt, detail, "the SPSS header ends early");
    if (layout != 2 && layout != 3) {
      swap_ = true;
      if (Swapped(layout) != 2 && Swapped(layout) != 3)
        return Fail(StaError::kCorrupt, detail, "the SPSS header names no byte order");
    }
    std::int64_t at = kHeaderBytes;
    // Each pass reads one record type and moves at past the record; a read beyond the file ends
    // the scan with an error.
    for (;;) {
      std::int32_t type = 0;
      if (!Int(at, type)) return Ended(detail);
      at += 4;
      Record record;
      record.type = type;
      switch (type) {
        // Five integers (the type, whether a label follows, the count of missing values, and the
        // print and write formats), then the 8-byte name, make 28 bytes in all. A 5-byte label
        // takes 4 + 8 bytes, padded to 4; a missing count of -3 counts as 3, which is 24 bytes.
        case 2: {
          std::int32_t fields[5] = {};
          for (int i = 0; i < 5; ++i)
            if (!Int(at + 4 * i, fields[i])) return Ended(detail);
          char name[8] = {};
          if (!read_(at + 20, name, 8)) return Ended(detail);
          record.variableType = fields[0];
          record.printFormat = fields[3];
          record.writeFormat = fields[4];
          record.nameOffset = at + 20;
          record.shortName.assign(name, 8);
          // find_last_not_of gives npos for a name of all spaces, and npos + 1 is 0, so such a
          // name becomes empty.
          record.shortName.erase(record.shortName.find_last_not_of(' ') + 1);
          at += 28;
          if (fields[1] != 0) {
            std::int32_t labelBytes = 0;
            if (!Int(at, labelBytes) || labelBytes < 0) return Ended(detail);
            at += 4 + (std::int64_t(labelBytes) + 3) / 4 * 4;
          }
          const std::int64_t missing = fields[2] < 0 ? -std::int64_t(fields[2]) : fields[2];
          // Refusing more than 3 also keeps a huge count from moving at far off.
          if (missing > 3)
            return Fail(StaError::kCorrupt, detail, "an SPSS variable with more than 3 missing values");
          at += 8 * missing;
          break;
        }
        // Each label is an 8-byte value, then a length byte and the text, padded so that both fill
        // a multiple of 8: a length of 5 takes (5 + 1 + 7) / 8 * 8 = 8 bytes, 16 with the value.
        // The end check on each label stops a large count at the file's end.
        case 3: {
          std::int32_t count = 0;
          if (!Int(at, count) || count < 0) return Ended(detail);
          at += 4;
          for (std::int32_t i = 0; i < count; ++i) {
            unsigned char length = 0;
            if (!read_(at + 8, &length, 1)) return Ended(detail);
            at += 8 + (std::int64_t(length) + 1 + 7) / 8 * 8;
            if (at > size_) return Ended(detail);
          }
          break;
        }
        case 4: {
          std::int32_t count = 0;
          if (!Int(at, count) || count < 0) return Ended(detail);
          at += 4 + 4 * std::int64_t(count);
          break;
        }
        case 6: {
          std::int32_t lines = 0;
          if (!Int(at, lines) || lines < 0) return Ended(detail);
          at += 4 + 80 * std::int64_t(lines);
          break;
        }
        // Subtype, element size and count; the body size is their product in 64 bits, so size 4
        // and count 6 make 24 bytes and large values cannot overflow.
        case 7: {
          std::int32_t header[3] = {};
          for (int i = 0; i < 3; ++i)
            if (!Int(at + 4 * i, header[i])) return Ended(detail);
          if (header[1] < 0 || header[2] < 0)
            return Fail(StaError::kCorrupt, detail, "an SPSS record of negative size");
          record.subtype = header[0];
          record.body = at + 12;
          record.bodySize = std::int64_t(header[1]) * header[2];
          at = record.body + record.bodySize;
          break;
        }
        // The end of the dictionary; 4 more bytes must follow in the file.
        case 999:
          records.push_back(record);
          return at + 4 <= size_ ? StaError::kOk : Ended(detail);
        default:
          return Fail(StaError::kCorrupt, detail, "an SPSS record of unknown type " + std::to_string(type));
      }
      if (at > size_) return Ended(detail);
      // Type 2 records of variable type -1 are continuations and are dropped, so each type 2
      // record kept is one dictionary variable, very long string segments included.
      if (type != 2 || record.variableType != -1) records.push_back(std::move(record));
    }
  }

  // False when the body lies outside the file; an empty body succeeds without a read.
  bool Bytes(const Record& record, std::string& out) const {
    if (record.body < 0 || record.bodySize < 0 || record.body + record.bodySize > size_) return false;
    out.resize(std::size_t(record.bodySize));
    return record.bodySize == 0 || read_(record.body, out.data(), out.size());
  }
  // False before the file's start or when fewer than 4 bytes remain; the value is swapped when the
  // layout code needed it.
  bool Int(std::int64_t at, std::int32_t& value) const {
    std::uint32_t raw = 0;
    if (at < 0 || at + 4 > size_ || !read_(at, &raw, 4)) return false;
    value = std::int32_t(swap_ ? Swapped(raw) : raw);
    return true;
  }
  // True when the file's integers needed swapping.
  bool BigEndianFile() const { return swap_; }

 private:
  static StaError Ended(std::string* detail) {
    return Fail(StaError::kCorrupt, detail, "the SPSS dictionary ends early");
  }

  const ReadAt& read_;
  std::int64_t size_;
  bool swap_ = false;
};

// Entries "NAME=WIDTH" of a very long string record, with where each width's digits are.
struct VeryLongString {
  std::string shortName;
  int width = 0;
  // The file offset of the first digit after '=', so that the width can be rewritten in place.
  std::int64_t digitsOffset = 0;
  std::size_t digits = 0;
};

// Entries are split at each NUL, and the tabs after it are skipped; an entry needs '=' and at
// least one digit. "LONGVAR=01000" gives width 1000 with 5 digits, the leading zero counted; at
// most 9 digits are read, so the width fits in int.
std::vector<VeryLongString> VeryLongStrings(const std::string& body, std::int64_t bodyOffset) {
  std::vector<VeryLongString> entries;
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\0', at);
    if (end == std::string::npos) end = body.size();
    const std::string entry = body.substr(at, end - at);
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      VeryLongString item;
      item.shortName = entry.substr(0, equals);
      item.digitsOffset = bodyOffset + std::int64_t(at + equals + 1);
      for (std::size_t i = equals + 1;
           i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && item.digits < 9; ++i) {
        item.width = item.width * 10 + (entry[i] - '0');
        ++item.digits;
      }
      if (item.digits > 0) entries.push_back(item);
    }
    at = end + 1;
    while (at < body.size() && body[at] == '\t') ++at;
  }
  return entries;
}

// How long ReadStat's reader finds a text that fills a very long string of `width` bytes whole,
// shown to it as `shownWidth` bytes wide: its own steps, for 8-byte blocks of segments of 255
// bytes of text each (256 stored), into a buffer of shownWidth + 7 bytes, one byte taken back at
// the end of every segment but the last.
int ReadStatLengthOfFullText(int width, int shownWidth);

// A width of 255 or less is one segment; 256 gives (256 + 251) / 252 = 2, and 1000 gives 4.
int Segments(int width) {
  return width > kLongestShortString ? (width + kSegmentBytes - 1) / kSegmentBytes : 1;
}

// Changes ASCII letters only; other bytes stay as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// The names before each '=' of the lines of a set record ("$name=C 10 label v1 v2\n").
std::vector<std::string> SetNames(const std::string& body) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(at, end - at);
    // A line without '=', or with '=' first, is skipped; leading spaces are cut from the name.
    if (const std::size_t equals = line.find('='); equals != std::string::npos && equals > 0) {
      std::string name = line.substr(0, equals);
      name.erase(0, name.find_first_not_of(' '));
      if (!name.empty()) names.push_back(name);
    }
    at = end + 1;
  }
  return names;
}

// Attributes as the file spells them: "name('value'\n'value'\n)name(…)" for the file, and
// "variable:" before each variable's, separated by '/'.
struct Attribute {
  std::string variable;  // empty for the file's
  std::string name;
  std::vector<std::string> values;
};

// False for a body that ends inside an attribute, with the attributes before it kept. Per
// variable, a name runs up to ':' at the start and after each '/'. "Note('x'\n'y'\n)" gives Note
// with the values x and y, quotes taken off.
bool ParseAttributes(const std::string& body, bool perVariable, std::vector<Attribute>& attributes) {
  std::size_t at = 0;
  std::string variable;
  while (at < body.size()) {
    if (perVariable && (variable.empty() || body[at] == '/')) {
      if (body[at] == '/') ++at;
      const std::size_t colon = body.find(':', at);
      if (colon == std::string::npos) return false;
      variable = body.substr(at, colon - at);
      at = colon + 1;
    }
    const std::size_t open = body.find('(', at);
    if (open == std::string::npos) return false;
    Attribute attribute{variable, body.substr(at, open - at), {}};
    at = open + 1;
    // Each value is a line; the list ends with ')' at the start of a line.
    while (at < body.size() && body[at] != ')') {
      const std::size_t end = body.find('\n', at);
      if (end == std::string::npos) return false;
      std::string value = body.substr(at, end - at);
      if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
      attribute.values.push_back(value);
      at = end + 1;
    }
    if (at >= body.size()) return false;
    ++at;  // ')'
    attributes.push_back(std::move(attribute));
  }
  return true;
}

// One entry per kind, made on first use; a name is added once, and an empty name only makes sure
// the kind is listed.
void Note(std::vector<StaUnkeptContent>& unkept, StaUnkeptKind kind, const std::string& name) {
  auto found =
      std::find_if(unkept.begin(), unkept.end(), [&](const StaUnkeptContent& c) { return c.kind == kind; });
  if (found == unkept.end()) {
    unkept.push_back({kind, {}});
    found = unkept.end() - 1;
  }
  if (!name.empty() && std::find(found->names.begin(), found->names.end(), name) == found->names.end())
    found->names.push_back(name);
}

// Subtypes whose contents a rewrite keeps or makes anew: machine information (3, 4), product
// information (10), display parameters (11), long names (13), very long strings (14), the case
// count (16), the character encoding (20; a rewrite is UTF-8), long string value labels and
// missing values (21, 22).
bool Kept(std::int32_t subtype) {
  switch (subtype) {
    case 3:
    case 4:
    case 10:
    case 11:
    case 13:
    case 14:
    case 16:
    case 20:
    case 21:
    case 22:
      return true;
    default:
      return false;
  }
}

// The value of "$@Role" that goes unnoted.
constexpr std::int32_t kRoleInput = 0;

// SPSS's reserved words, which no variable may bear ("T" and the 24th segment letter give "TO").
bool IsReservedWord(const std::string& upper) {
  static const std::set<std::string> kReserved = {"ALL", "AND", "BY",  "EQ", "GE", "GT",  "LE",
                                                  "LT",  "NE",  "NOT", "OR", "TO", "WITH"};
  // Matches upper-cased names only, which is why every caller passes Upper.
  return kReserved.count(upper) != 0;
}

// The widest width of the same digit count that stays within the segments' 252-byte shares: width
// 990 in 3 digits gives min(4 × 252, 999) = 999, width 300 gives min(504, 999) = 504, and 990 in 4
// digits gives 1008.
std::int64_t RoomierWidth(int width, std::size_t digits) {
  std::int64_t mostDigits = 1;
  for (std::size_t d = 0; d < digits; ++d) mostDigits *= 10;
  return std::min(std::int64_t(Segments(width)) * kSegmentBytes, mostDigits - 1);
}

// For width 300 shown as 504 there are two segments and a room of 511. The first segment fills 32
// blocks, 256 bytes of which 255 are text, and gives one byte back, leaving 255. The second adds
// (300 − 252 + 7) / 8 = 6 blocks, reaching 303, with bytes up to 299 being text. Trailing non-text
// bytes are dropped, leaving 300, the whole text. A block that would pass the room is skipped
// whole.
int ReadStatLengthOfFullText(int width, int shownWidth) {
  const int segments = Segments(width);
  const std::size_t room = std::size_t(shownWidth) + 7;
  std::vector<bool> text(room, false);  // whether each byte read is of the text
  std::size_t used = 0;
  for (int s = 0; s < segments; ++s) {
    const int blocks = s + 1 < segments ? 32 : (width - (segments - 1) * kSegmentBytes + 7) / 8;
    for (int b = 0; b < blocks; ++b) {
      if (used + 8 <= room) {
        for (int i = 0; i < 8; ++i) {
          const int inSegment = b * 8 + i;
          text[used + std::size_t(i)] = inSegment < 255 && s * 255 + inSegment < width;
        }
        used += 8;
      }
    }
    if (s + 1 < segments && used > 0) --used;
  }
  while (used > 0 && !text[used - 1]) --used;
  return int(used);
}

}  // namespace

StaError ScanSavDictionary(const ReadAt& read, std::int64_t fileSize, SavDictionaryInfo& info,
                           std::string* detail) {
  // Reset first, so nothing from an earlier scan remains.
  info = {};
  DictionaryReader reader(read, fileSize);
  std::vector<Record> records;
  if (const StaError status = reader.Records(records, detail); status != StaError::kOk) return status;

  // These are pointers into records, which must not change after this point.
  std::vector<const Record*> variables;  // one per dictionary variable, segments included
  std::map<std::string, std::string> longNames;
  std::vector<VeryLongString> veryLong;
  const Record* display = nullptr;
  for (const Record& record : records) {
    if (record.type == 2) variables.push_back(&record);
    if (record.type != 7) continue;
    std::string body;
    if (!reader.Bytes(record, body)) return Fail(StaError::kCorrupt, detail, "an SPSS record ends early");
    switch (record.subtype) {
      case 11:
        display = &record;
        break;
      case 13: {
        // Pairs "SHORT=Long" separated by tabs; a later pair for the same short name wins.
        std::size_t at = 0;
        while (at < body.size()) {
          std::size_t end = body.find('\t', at);
          if (end == std::string::npos) end = body.size();
          const std::string pair = body.substr(at, end - at);
          if (const std::size_t equals = pair.find('='); equals != std::string::npos)
            longNames[pair.substr(0, equals)] = pair.substr(equals + 1);
          at = end + 1;
        }
        break;
      }
      case 14:
        veryLong = VeryLongStrings(body, record.body);
        break;
      case 5:
        for (const std::string& name : SetNames(body)) Note(info.unkept, StaUnkeptKind::kVariableSets, name);
        break;
      case 6:
        Note(info.unkept, StaUnkeptKind::kDateInfo, "");
        break;
      case 7:
      case 19:
        for (const std::string& name : SetNames(body))
          Note(info.unkept, StaUnkeptKind::kMultipleResponseSets, name);
        break;
      case 17: {
        std::vector<Attribute> attributes;
        if (!ParseAttributes(body, false, attributes)) Note(info.unkept, StaUnkeptKind::kFileAttributes, "");
        for (const Attribute& attribute : attributes)
          Note(info.unkept, StaUnkeptKind::kFileAttributes, attribute.name);
        break;
      }
      case 18: {
        std::vector<Attribute> attributes;
        if (!ParseAttributes(body, true, attributes))
          Note(info.unkept, StaUnkeptKind::kVariableAttributes, "");
        for (const Attribute& attribute : attributes) {
          if (attribute.name == "$@Role") {
            // Input is every variable's role unless it was given another.
            if (attribute.values.size() != 1 || attribute.values[0] != std::to_string(kRoleInput))
              Note(info.unkept, StaUnkeptKind::kVariableRoles, attribute.variable);
          } else {
            Note(info.unkept, StaUnkeptKind::kVariableAttributes, attribute.variable + "." + attribute.name);
          }
        }
        break;
      }
      default:
        // Any subtype not handled above and not listed by Kept is noted by its number, as "12".
        if (!Kept(record.subtype))
          Note(info.unkept, StaUnkeptKind::kOtherRecord, std::to_string(record.subtype));
    }
  }

  // The columns, as ReadStat counts them: a very long string's segments after its first are none.
  std::map<std::string, const VeryLongString*> widthOf;
  for (const VeryLongString& entry : veryLong) widthOf.emplace(entry.shortName, &entry);
  std::vector<std::size_t> firstEntryOfColumn;
  // v moves by the column's segments: a text variable named in the very long string record with a
  // width over 255 takes Segments(width) dictionary variables (four for 1000 bytes) and makes one
  // column.
  for (std::size_t v = 0; v < variables.size();) {
    const Record& variable = *variables[v];
    SavColumnInfo column;
    int segments = 1;
    if (const auto found = widthOf.find(variable.shortName);
        found != widthOf.end() && variable.variableType > 0 && found->second->width > kLongestShortString) {
      const VeryLongString& entry = *found->second;
      column.textWidth = entry.width;
      segments = Segments(entry.width);
      // Shown a width of as many digits and segments with room for one more byte of each
      // segment, ReadStat's reader keeps the text whole.
      const std::int64_t roomier = RoomierWidth(entry.width, entry.digits);
      if (roomier > entry.width) {
        // Zero-padded to the entry's own digit count, so the patch covers exactly the old digits:
        // 990 written as "0990" becomes "1008".
        std::string digits = std::to_string(roomier);
        digits.insert(0, entry.digits - digits.size(), '0');
        info.readerPatches.push_back({entry.digitsOffset, digits});
      }
      // cutLength is set only when even the roomier width leaves the text short.
      if (const int read =
              ReadStatLengthOfFullText(entry.width, int(std::max<std::int64_t>(roomier, entry.width)));
          read < entry.width) {
        column.cutLength = read;
      }
    }
    const auto name = [&] {
      const auto found = longNames.find(variable.shortName);
      return found != longNames.end() ? found->second : variable.shortName;
    };
    // Only columns other than very long strings are checked for a write format unlike the print
    // one.
    if (variable.printFormat != variable.writeFormat && column.textWidth == 0)
      Note(info.unkept, StaUnkeptKind::kWriteFormats, name());
    firstEntryOfColumn.push_back(v);
    info.columns.push_back(column);
    v += std::size_t(segments);
  }

  // Groups the entries by kind, each kind's names staying in the order found.
  std::stable_sort(info.unkept.begin(), info.unkept.end(),
                   [](const StaUnkeptContent& a, const StaUnkeptContent& b) { return a.kind < b.kind; });

  if (display != nullptr && !variables.empty()) {
    std::string body;
    reader.Bytes(*display, body);
    const std::size_t values = body.size() / 4;
    const std::size_t perVariable = values / variables.size();
    // Only 2 or 3 values per dictionary variable are read, the alignment being the last of them.
    // With 3, the column whose first variable is the fifth reads body + 4 × (4 × 3 + 2) = body +
    // 56.
    if (values % variables.size() == 0 && (perVariable == 2 || perVariable == 3)) {
      for (std::size_t c = 0; c < info.columns.size(); ++c) {
        std::int32_t code = 0;
        reader.Int(display->body + std::int64_t(4 * (firstEntryOfColumn[c] * perVariable + perVariable - 1)),
                   code);
        // SPSS: 0 left, 1 right, 2 centre; ReadStat: 1 left, 2 centre, 3 right.
        info.columns[c].alignment = code == 0 ? 1 : code == 1 ? 3 : code == 2 ? 2 : 0;
      }
    }
  }
  return StaError::kOk;
}

// The length ReadStat's reader finds for a full text of this width when it is written with its
// width's plain digits; a text of 255 bytes or less comes back whole.
int SavLengthReadBackOfFullText(int width) {
  if (width <= kLongestShortString) return width;
  const std::int64_t shown = std::max<std::int64_t>(RoomierWidth(width, std::to_string(width).size()), width);
  return ReadStatLengthOfFullText(width, int(shown));
}

// Reads the writer's bytes in memory and renames each very long string segment after the first
// whose name is a base variable's, a reserved word or an earlier segment's. The new name is
// written over the old 8 bytes. Returns kInternal when the dictionary cannot be read or no name is
// free.
StaError MendSegmentNames(std::string& bytes, std::string* detail) {
  const ReadAt read = [&bytes](std::int64_t offset, void* out, std::size_t size) {
    if (offset < 0 || std::uint64_t(offset) + size > bytes.size()) return false;
    std::memcpy(out, bytes.data() + offset, size);
    return true;
  };
  DictionaryReader reader(read, std::int64_t(bytes.size()));
  std::vector<Record> records;
  // The reader's detail goes into the message before Fail sets it anew.
  if (reader.Records(records, detail) != StaError::kOk)
    return Fail(StaError::kInternal, detail,
                "the SPSS writer's dictionary is not whole: " + (detail ? *detail : ""));
  std::vector<VeryLongString> veryLong;
  for (const Record& record : records) {
    std::string body;
    if (record.type == 7 && record.subtype == 14 && reader.Bytes(record, body))
      veryLong = VeryLongStrings(body, record.body);
  }
  if (veryLong.empty()) return StaError::kOk;
  std::map<std::string, int> widthOf;
  for (const VeryLongString& entry : veryLong) widthOf.emplace(entry.shortName, entry.width);

  std::vector<Record*> variables;
  for (Record& record : records)
    if (record.type == 2) variables.push_back(&record);
  // The first segment bears the variable's own name; the others are renamed where their name is
  // another's, or repeats.
  std::set<std::string> taken;
  std::set<std::string> bases;
  std::vector<bool> isSegment(variables.size(), false);
  // Marks which dictionary variables are segments after a first one and keeps each base's
  // upper-cased name in bases; a width that runs past the last variable marks only the variables
  // that exist.
  for (std::size_t v = 0; v < variables.size();) {
    const Record& base = *variables[v];
    const auto found = widthOf.find(base.shortName);
    const int segments = found != widthOf.end() && base.variableType > 0 ? Segments(found->second) : 1;
    bases.insert(Upper(base.shortName));
    for (int s = 1; s < segments && v + std::size_t(s) < variables.size(); ++s)
      isSegment[v + std::size_t(s)] = true;
    v += std::size_t(segments);
  }
  for (const Record* variable : variables) taken.insert(Upper(variable->shortName));
  std::set<std::string> segmentNames;
  std::string stem;
  int counter = 0;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    Record& variable = *variables[v];
    if (!isSegment[v]) {
      // The stem is the base's first 5 bytes, and the counter starts again with each base.
      stem = variable.shortName.substr(0, 5);
      counter = 0;
      continue;
    }
    const std::string upper = Upper(variable.shortName);
    // A segment keeps its name when no base bears it, it is not a reserved word and no earlier
    // segment took it.
    if (bases.count(upper) == 0 && !IsReservedWord(upper) && segmentNames.insert(upper).second) continue;
    std::string name;
    // The stem plus three base-36 digits, the last one the lowest: counter 0 gives "000" and 37
    // gives "011"; up to 36³ = 46656 names are tried.
    do {
      static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      name = stem;
      for (int n = counter++, d = 0; d < 3; ++d, n /= 36) name.insert(stem.size(), 1, kDigits[n % 36]);
    } while ((taken.count(Upper(name)) != 0 || IsReservedWord(Upper(name))) && counter < 36 * 36 * 36);
    if (taken.count(Upper(name)) != 0 || IsReservedWord(Upper(name)))
      return Fail(StaError::kInternal, detail, "no free name for a text segment");
    taken.insert(Upper(name));
    segmentNames.insert(Upper(name));
    // At most 5 + 3 bytes, padded with spaces to the name's 8.
    name.resize(8, ' ');
    bytes.replace(std::size_t(variable.nameOffset), 8, name);
  }
  return StaError::kOk;
}

}  // namespace meresszim::statfile
