// A Stata file's characteristics; see readstat_dta_records.h.
#include "statfile/readstat_dta_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace meresszim::statfile {
namespace {

// Reads a file through `read`, refusing any range that starts before 0 or ends past `size`. It
// puts integers together in the file's byte order. It keeps a reference, so the ReadAt must
// outlive it.
class Bytes final {
 public:
  Bytes(const ReadAt& read, std::int64_t size, bool bigEndian) : read_(read), size_(size), big_(bigEndian) {}

  bool Get(std::int64_t at, void* out, std::size_t count) const {
    return at >= 0 && at + std::int64_t(count) <= size_ && read_(at, out, count);
  }
  // Builds an integer of up to 8 bytes. For example, the bytes 01 02 with `big_` set give i=0 →
  // raw[1]=0x02 and i=1 → raw[0]=0x01<<8, which is 0x0102. Without `big_` they give 0x0201.
  bool Unsigned(std::int64_t at, std::size_t width, std::uint64_t& value) const {
    unsigned char raw[8] = {};
    if (width > 8 || !Get(at, raw, width)) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(raw[big_ ? width - 1 - i : i]) << (8 * i);
    return true;
  }
  // Reads a fixed-width field and cuts it at its first NUL. A field with no NUL keeps all `count`
  // bytes.
  bool Text(std::int64_t at, std::size_t count, std::string& out) const {
    out.assign(count, '\0');
    if (!Get(at, out.data(), count)) return false;
    out.resize(std::strlen(out.c_str()));
    return true;
  }
  // Checks for an exact byte match of `tag` at `at`. It is false where the tag would run past the
  // end.
  bool Is(std::int64_t at, const char* tag) const {
    std::string text(std::strlen(tag), '\0');
    return Get(at, text.data(), text.size()) && text == tag;
  }

 private:
  const ReadAt& read_;
  std::int64_t size_;
  bool big_;
};

// Notes and their count are what ReadStat keeps.
bool IsNote(const std::string& variable, const std::string& name) {
  if (variable != "_dta" || name.size() < 5 || name.compare(0, 4, "note") != 0) return false;
  return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every characteristic that is not a note goes, as "variable[name]", into one single
// kCharacteristics entry, created on first use.
void Report(std::vector<StaUnkeptContent>& unkept, const std::string& variable, const std::string& name) {
  if (IsNote(variable, name)) return;
  auto found = std::find_if(unkept.begin(), unkept.end(), [](const StaUnkeptContent& c) {
    return c.kind == StaUnkeptKind::kCharacteristics;
  });
  if (found == unkept.end()) {
    unkept.push_back({StaUnkeptKind::kCharacteristics, {}});
    found = unkept.end() - 1;
  }
  found->names.push_back(variable + "[" + name + "]");
}

constexpr std::size_t kMostCharacteristics = 100000;  // a damaged file's loop ends here

// Formats 117 to 119: the section the map's ninth entry points at.
void ScanXmlish(const ReadAt& read, std::int64_t size, std::vector<StaUnkeptContent>& unkept) {
  char head[512] = {};
  // Reads at most 512 bytes; a shorter file is read whole.
  const std::size_t headBytes = std::size_t(std::min<std::int64_t>(size, sizeof head));
  if (!read(0, head, headBytes)) return;
  const std::string start(head, headBytes);
  const std::size_t release = start.find("<release>");
  const std::size_t order = start.find("<byteorder>");
  if (release == std::string::npos || order == std::string::npos) return;
  // Takes the three digits after "<release>" (9 characters). A byte order of "MSF" means
  // big-endian. The variable and name fields are 129 bytes wide from release 118 on, otherwise 33.
  const int version = std::atoi(start.substr(release + 9, 3).c_str());
  const bool big = start.compare(order + 11, 3, "MSF") == 0;
  const std::size_t metadata = version >= 118 ? 129 : 33;
  Bytes bytes(read, size, big);
  // The header's fields before the map have lengths of their own; the map follows "</header>".
  std::string window(std::size_t(std::min<std::int64_t>(size, 4096)), '\0');
  if (!bytes.Get(0, window.data(), window.size())) return;
  const std::size_t map = window.find("</header><map>");
  if (map == std::string::npos) return;
  std::uint64_t at = 0;
  // Skips "</header><map>" (14 bytes) and the map's first eight 8-byte entries to read the ninth,
  // an offset that must not exceed the file size.
  if (!bytes.Unsigned(std::int64_t(map + 14 + 8 * 8), 8, at) || at > std::uint64_t(size)) return;
  std::int64_t position = std::int64_t(at);
  if (!bytes.Is(position, "<characteristics>")) return;
  // 17 is the length of "<characteristics>".
  position += 17;
  for (std::size_t count = 0; count < kMostCharacteristics && bytes.Is(position, "<ch>"); ++count) {
    std::uint64_t length = 0;
    // A record's length must cover at least the variable and name fields.
    if (!bytes.Unsigned(position + 4, 4, length) || length < 2 * metadata) return;
    std::string variable, name;
    if (!bytes.Text(position + 8, metadata, variable) ||
        !bytes.Text(position + 8 + std::int64_t(metadata), metadata, name))
      return;
    Report(unkept, variable, name);
    // 8 covers "<ch>" and the 4-byte length; 5 then skips "</ch>".
    position += 8 + std::int64_t(length);
    if (!bytes.Is(position, "</ch>")) return;
    position += 5;
  }
}

// Formats 113 to 115: the expansion fields after the variable labels.
void ScanOld(const ReadAt& read, std::int64_t size, std::vector<StaUnkeptContent>& unkept) {
  unsigned char head[10] = {};
  if (!read(0, head, sizeof head)) return;
  const int version = head[0];
  if (version < 113 || version > 115) return;
  Bytes bytes(read, size, head[1] == 1);
  std::uint64_t variables = 0;
  if (!bytes.Unsigned(4, 2, variables)) return;
  const std::int64_t n = std::int64_t(variables);
  const std::int64_t formatBytes = version >= 114 ? 49 : 12;
  // Skips the header (109), the type bytes (n), names (33n), sort list (2(n+1)), formats,
  // value-label names (33n) and variable labels (81n). For n=2 at version 114:
  // 109+2+66+6+98+66+162 = 509.
  std::int64_t position = 109 + n + 33 * n + 2 * (n + 1) + formatBytes * n + 33 * n + 81 * n;
  for (std::size_t count = 0; count < kMostCharacteristics; ++count) {
    std::uint64_t type = 0;
    std::uint64_t length = 0;
    if (!bytes.Unsigned(position, 1, type) || !bytes.Unsigned(position + 1, 4, length)) return;
    // Type 0 with length 0 ends the list.
    if (type == 0 && length == 0) return;
    // Each record starts with a 1-byte type and a 4-byte length. Only type 1 is read, and it must
    // hold two 33-byte fields and fit inside the file.
    if (type != 1 || length < 66 || position + 5 + std::int64_t(length) > size) return;
    std::string variable, name;
    if (!bytes.Text(position + 5, 33, variable) || !bytes.Text(position + 5 + 33, 33, name)) return;
    Report(unkept, variable, name);
    position += 5 + std::int64_t(length);
  }
}

}  // namespace

// Files starting with "<stata_dta>" are scanned as releases 117–119, all others as 113–115. A
// damaged file only shortens the scan; nothing is returned.
void ScanDtaCharacteristics(const ReadAt& read, std::int64_t fileSize,
                            std::vector<StaUnkeptContent>& unkept) {
  char magic[11] = {};
  if (fileSize >= 11 && read(0, magic, sizeof magic) && std::memcmp(magic, "<stata_dta>", 11) == 0)
    ScanXmlish(read, fileSize, unkept);
  else
    ScanOld(read, fileSize, unkept);
}

}  // namespace meresszim::statfile
