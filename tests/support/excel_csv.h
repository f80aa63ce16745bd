// One design as a Hungarian Excel saves it as text, byte for byte, in each of its encodings:
// "CSV (pontosvesszővel tagolt)" (Windows-1250, CRLF, no byte-order mark, ";" and decimal
// commas), "CSV UTF-8" (the same with UTF-8's byte-order mark) and "Unicode szöveg" (UTF-16LE with
// its byte-order mark, tab-separated). Cells keep the text a student typed ("12,50", "1,20E+02");
// rows the student cleared are left as separators alone; 0x81 is a byte Windows-1250 leaves
// undefined, which Windows reads as U+0081.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace meresszim {

// UTF-16 bytes of `text`, which starts with U+FEFF where the file has a byte-order mark.
inline std::string Utf16Bytes(std::u16string_view text, bool bigEndian = false) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = char(unit >> 8);
    const char low = char(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct ExcelCsv {
  const char* name;
  std::string bytes;
  std::string separator;  // as encoded in the file
  std::string lineEnd;    // as encoded in the file
};

// The design's factors are in the shipped model's ranges; its fourth column is a remark.
inline std::vector<ExcelCsv> ExcelCsvFiles() {
  return {
      {"Windows1250",
       "H\xF5m\xE9rs\xE9klet;Id\xF5;Nyom\xE1s;Megjegyz\xE9s\r\n"
       "12,50;250,0;42,00;\xE1rv\xEDzt\xFBr\xF5\r\n"
       ";;;\r\n"
       "40;260;41,5;t\xFCk\xF6r\r\n"
       ";;\r\n"
       "1,20E+02;300;40;x\x81y\r\n"
       ";;;\r\n",
       ";", "\r\n"},
      {"Utf8WithByteOrderMark",
       "\xEF\xBB\xBFHőmérséklet;Idő;Nyomás;Megjegyzés\r\n"
       "12,50;250,0;42,00;árvíztűrő\r\n"
       ";;;\r\n"
       "40;260;41,5;tükör\r\n"
       ";;\r\n"
       "1,20E+02;300;40;x\u0081y\r\n"
       ";;;\r\n",
       ";", "\r\n"},
      {"UnicodeText",
       Utf16Bytes(u"\uFEFFHőmérséklet\tIdő\tNyomás\tMegjegyzés\r\n"
                  u"12,50\t250,0\t42,00\tárvíztűrő\r\n"
                  u"\t\t\t\r\n"
                  u"40\t260\t41,5\ttükör\r\n"
                  u"\t\r\n"
                  u"1,20E+02\t300\t40\tx\u0081y\r\n"
                  u"\t\t\t\r\n"),
       Utf16Bytes(u"\t"), Utf16Bytes(u"\r\n")},
  };
}

// The lines of `bytes` split at `lineEnd` (each without it); a last line without one included.
inline std::vector<std::string> EncodedLines(std::string_view bytes, std::string_view lineEnd) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    std::size_t end = bytes.find(lineEnd);
    // A UTF-16 line end starts at an even offset.
    while (end != std::string_view::npos && lineEnd.size() == 4 && end % 2 != 0) end = bytes.find(lineEnd, end + 1);
    lines.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + lineEnd.size());
  }
  return lines;
}

}  // namespace meresszim
