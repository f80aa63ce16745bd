/*
 * Reads and writes the text form of the registry store. ParseRegistryFile walks the text one line
 * at a time, turning each section header into a key through ParseSection and each other line into
 * a value through a LineReader, and merges repeated keys and values whose names match ignoring
 * case. FormatRegistryFile writes the contents back with the same escapes and hex bytes, in a form
 * that parses back to the same types and data. Parse errors are RegistryFileError exceptions that
 * carry the one-based line number.
 */
#include "platform/registry_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "platform/text.h"

namespace meresszim {

namespace {

// One entry for each declared root. ParseSection matches these names with their case exactly,
// unlike key paths.
constexpr std::array<std::pair<RegistryRoot, std::string_view>, 6> RootNames{{
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::Users, "HKEY_USERS"},
    {RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG"},
    {RegistryRoot::DynData, "HKEY_DYN_DATA"},
}};

// Lowercase only. HexValue reads either case, so hand-written uppercase digits still parse.
constexpr std::string_view HexDigits = "0123456789abcdef";

// ASCII control bytes 0x00 to 0x1F and DEL. Quote escapes them, and a key path may not contain
// them.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Strips spaces and tabs only. The carriage return of a CRLF line has already been removed by the
// caller.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Returns -1 for anything that is not a hex digit, and HexByte turns that into a parse error.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the high nibble, then the low one: 0x3A becomes "3a".
void AppendHexByte(std::string& out, unsigned char byte) {
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 0x0F];
}

// Escapes quote and backslash with a backslash and control bytes as \xHH, so a name or string
// holding a newline or a null stays on one line. QuotedText restores it byte for byte; a tab, for
// example, is written as \x09.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (IsControl(byte)) {
      quoted += "\\x";
      AppendHexByte(quoted, byte);
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

// Reads the pieces of one value line from left to right.
class LineReader final {
 public:
  LineReader(std::string_view text, int line) : m_text(text), m_line(line) {}

  // Every parse error carries the line number given at construction.
  [[noreturn]] void Fail(const std::string& message) const { throw RegistryFileError(m_line, message); }

  // Advances only on a match and leaves the text untouched otherwise, so the caller can try the
  // next form.
  bool Consume(std::string_view literal) {
    if (!m_text.starts_with(literal)) return false;
    m_text.remove_prefix(literal.size());
    return true;
  }

  void Expect(std::string_view literal) {
    if (!Consume(literal)) Fail("expected " + std::string(literal));
  }

  // Undoes Quote's escapes and stops at the first unescaped quote, leaving the rest of the line to
  // the caller. It fails if the line ends first or if a backslash is followed by anything other
  // than a backslash, a quote or x.
  std::string QuotedText() {
    Expect("\"");
    std::string text;
    while (!m_text.empty()) {
      const char c = m_text.front();
      m_text.remove_prefix(1);
      if (c == '"') return text;
      if (c != '\\') {
        text += c;
      } else if (m_text.starts_with('\\') || m_text.starts_with('"')) {
        text += m_text.front();
        m_text.remove_prefix(1);
      } else if (Consume("x")) {
        text += static_cast<char>(HexByte());
      } else {
        Fail("unknown escape in quoted text");
      }
    }
    Fail("quoted text is not closed");
  }

  // Needs exactly two hex digits of either case: "7f" and "7F" both give 127.
  unsigned char HexByte() {
    if (m_text.size() < 2) Fail("expected two hexadecimal digits");
    const int high = HexValue(m_text[0]);
    const int low = HexValue(m_text[1]);
    if (high < 0 || low < 0) Fail("expected two hexadecimal digits");
    m_text.remove_prefix(2);
    return static_cast<unsigned char>(high * 16 + low);
  }

  // Reads unsigned decimal digits with no sign or leading space. Text that does not start with a
  // digit fails, and so does a value above 4294967295, as out of range.
  std::uint32_t Number() {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(m_text.data(), m_text.data() + m_text.size(), value);
    if (error != std::errc{}) Fail("expected a type number");
    m_text.remove_prefix(static_cast<std::size_t>(end - m_text.data()));
    return value;
  }

  // Reads comma-separated pairs with no spaces, so "01,ff" gives two bytes. An empty rest gives no
  // bytes, but a trailing comma fails because HexByte then finds nothing.
  std::string HexBytes() {
    std::string bytes;
    if (m_text.empty()) return bytes;
    do {
      bytes += static_cast<char>(HexByte());
    } while (Consume(","));
    return bytes;
  }

  void ExpectEnd() const {
    if (!m_text.empty()) Fail("unexpected text after the value");
  }

 private:
  std::string_view m_text;
  int m_line = 0;
};

// Parses either @ for the default value or a quoted name, then =, then typed data. sz and
// expand_sz data get a null appended to match stored string data, while hex data is kept as
// written under any type number. For example, @=hex(4):01,00,00,00 gives a four-byte DWord default
// value.
RegistryFileValue ParseValue(std::string_view text, int line) {
  LineReader reader(text, line);
  RegistryFileValue value;
  if (!reader.Consume("@")) value.name = reader.QuotedText();
  reader.Expect("=");
  if (reader.Consume("sz:")) {
    value.type = RegistryValueType::String;
    value.data = reader.QuotedText() + '\0';
  } else if (reader.Consume("expand_sz:")) {
    value.type = RegistryValueType::ExpandString;
    value.data = reader.QuotedText() + '\0';
  } else if (reader.Consume("hex(")) {
    value.type = static_cast<RegistryValueType>(reader.Number());
    reader.Expect("):");
    value.data = reader.HexBytes();
  } else {
    reader.Fail("expected sz:, expand_sz: or hex(type):");
  }
  reader.ExpectEnd();
  return value;
}

// Matches the root exactly and the path ignoring case, so a later [HKEY_CURRENT_USER\SOFTWARE]
// reuses the key of [HKEY_CURRENT_USER\Software] and keeps the first spelling.
RegistryFileKey& FindOrAddKey(RegistryFileContents& contents, RegistryRoot root, std::string_view path) {
  const auto found = std::ranges::find_if(contents.keys, [&](const RegistryFileKey& key) {
    return key.root == root && EqualsIgnoreCase(key.path, path);
  });
  if (found != contents.keys.end()) return *found;
  return contents.keys.emplace_back(RegistryFileKey{root, std::string(path), {}});
}

RegistryFileKey& ParseSection(RegistryFileContents& contents, std::string_view text, int line) {
  if (!text.ends_with(']')) throw RegistryFileError(line, "a section line must end with ]");
  // The caller only sends lines starting with [, and the check above guarantees the ], so inner is
  // the text between the brackets.
  const auto inner = text.substr(1, text.size() - 2);
  const auto separator = inner.find('\\');
  const auto rootName = inner.substr(0, separator);
  // No backslash means the root key itself. "[HKEY_USERS\]" has a separator but an empty path, and
  // is rejected below.
  const auto path = separator == std::string_view::npos ? std::string_view{} : inner.substr(separator + 1);
  const auto root =
      std::ranges::find_if(RootNames, [&](const auto& entry) { return entry.second == rootName; });
  if (root == RootNames.end()) throw RegistryFileError(line, "unknown root key " + std::string(rootName));
  if (!IsValidRegistryKeyPath(path) || (separator != std::string_view::npos && path.empty())) {
    throw RegistryFileError(line, "malformed key path");
  }
  return FindOrAddKey(contents, root->first, path);
}

}  // namespace

RegistryFileError::RegistryFileError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), m_line(line) {}

bool IsValidRegistryKeyPath(std::string_view path) {
  if (path.empty()) return true;
  if (std::ranges::any_of(path, [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return false;
  // A leading, trailing or doubled backslash would make an empty key name.
  return !path.starts_with('\\') && !path.ends_with('\\') && path.find("\\\\") == std::string_view::npos;
}

RegistryFileContents ParseRegistryFile(std::string_view text) {
  RegistryFileContents contents;
  // Points into contents.keys. A new section may grow that vector and move its keys, but current
  // is reassigned from that same call, so it never refers to a moved key.
  RegistryFileKey* current = nullptr;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // A last line without a newline takes the whole rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    // Blank lines and # comments are skipped but still count toward lineNumber.
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      current = &ParseSection(contents, line, lineNumber);
      continue;
    }
    if (current == nullptr) throw RegistryFileError(lineNumber, "a value before the first section");
    auto value = ParseValue(line, lineNumber);
    const auto same = std::ranges::find_if(current->values, [&](const RegistryFileValue& existing) {
      return EqualsIgnoreCase(existing.name, value.name);
    });
    // A repeated name replaces the earlier value in place, keeping its position but taking the
    // later line's spelling and data.
    if (same != current->values.end()) {
      *same = std::move(value);
    } else {
      current->values.push_back(std::move(value));
    }
  }
  return contents;
}

std::string FormatRegistryFile(const RegistryFileContents& contents) {
  std::string text = "# meresszim platform registry; format: docs/registry-format.md\n";
  for (const auto& key : contents.keys) {
    text += "\n[" + std::string(RegistryRootName(key.root));
    if (!key.path.empty()) text += "\\" + key.path;
    text += "]\n";
    for (const auto& value : key.values) {
      text += value.name.empty() ? "@" : Quote(value.name);
      text += '=';
      const bool stringType =
          value.type == RegistryValueType::String || value.type == RegistryValueType::ExpandString;
      // String data without a terminating null is written as hex, because reading sz: would append
      // one. String data "ab" with no null becomes hex(1):61,62 and reads back as the same two
      // bytes.
      if (stringType && value.data.ends_with('\0')) {
        text += value.type == RegistryValueType::String ? "sz:" : "expand_sz:";
        text += Quote(std::string_view(value.data).substr(0, value.data.size() - 1));
      } else {
        // The type number is written in decimal, as Number reads it.
        text += "hex(" + std::to_string(static_cast<std::uint32_t>(value.type)) + "):";
        for (std::size_t i = 0; i < value.data.size(); ++i) {
          if (i > 0) text += ',';
          AppendHexByte(text, static_cast<unsigned char>(value.data[i]));
        }
      }
      text += '\n';
    }
  }
  return text;
}

std::string_view RegistryRootName(RegistryRoot root) {
  // Dereferences the search result directly, relying on RootNames holding an entry for each
  // declared root.
  return std::ranges::find_if(RootNames, [&](const auto& entry) { return entry.first == root; })->second;
}

}  // namespace meresszim
