/*
 * Reads HTML as flat text, with no document tree. ForEachTag walks a page one tag at a time,
 * HtmlTitle takes out the title, HtmlToPlainText drops the markup, and DecodeEntities turns
 * character references into characters. ForEachTag and HtmlToPlainText share ParseTag and
 * SkipMarkup, so both treat comments, declarations and a stray '<' the same way. DecodeHtmlBytes
 * and DecodeTextBytes turn raw bytes into a QString. They try the encoding the page declares, then
 * strict UTF-8, then Windows-1250, and the last step maps every byte, so some text always comes
 * back.
 */
#include "helpviewer/html_scan.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <utility>

namespace meresszim {

using namespace Qt::StringLiterals;
namespace {

// Besides letters and digits, '-', '_', ':' and '.' belong to a name, so "o:p" and "h1" are read
// whole.
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.'; }

qsizetype SkipSpaces(QStringView s, qsizetype i) {
  while (i < s.size() && s.at(i).isSpace()) {
    ++i;
  }
  return i;
}

// Parses the tag that starts at s[begin] == '<'. Returns the index after it, or -1 when the
// text from begin on is no tag (then '<' is plain text).
qsizetype ParseTag(QStringView s, qsizetype begin, HtmlTag& tag) {
  qsizetype i = begin + 1;
  const bool closing = i < s.size() && s.at(i) == u'/';
  if (closing) {
    ++i;
  }
  // A '<' not followed by a letter, as in "a < b" or "</ p>", is no tag.
  if (i >= s.size() || !s.at(i).isLetter()) {
    return -1;
  }
  const qsizetype nameStart = i;
  while (i < s.size() && IsNameChar(s.at(i))) {
    ++i;
  }
  // Names are lower-cased, and a closing tag gets a "/" prefix, so "</TD>" becomes "/td".
  tag.name = (closing ? u"/"_s : QString()) + s.sliced(nameStart, i - nameStart).toString().toLower();
  tag.attributes.clear();
  while (true) {
    i = SkipSpaces(s, i);
    // If the text ends inside a tag, the tag still counts, and the returned end stops the caller's
    // scan.
    if (i >= s.size()) {
      return s.size();
    }
    if (s.at(i) == u'>') {
      return i + 1;
    }
    // Handles the slash of "<br/>".
    if (s.at(i) == u'/') {
      ++i;
      continue;
    }
    const qsizetype attrStart = i;
    while (i < s.size() && !s.at(i).isSpace() && s.at(i) != u'=' && s.at(i) != u'>' && s.at(i) != u'/') {
      ++i;
    }
    if (i == attrStart) {
      ++i;  // a stray character such as a lone quote
      continue;
    }
    const QString attrName = s.sliced(attrStart, i - attrStart).toString().toLower();
    i = SkipSpaces(s, i);
    QString value;
    // An attribute without '=' gets an empty value, as in "<input checked>".
    if (i < s.size() && s.at(i) == u'=') {
      i = SkipSpaces(s, i + 1);
      // A quoted value may hold spaces and '>'. Without a closing quote it runs to the end of the
      // text. Entities are decoded, so "x.htm?a=1&amp;b=2" becomes "x.htm?a=1&b=2".
      if (i < s.size() && (s.at(i) == u'"' || s.at(i) == u'\'')) {
        const QChar quote = s.at(i);
        const qsizetype valueStart = i + 1;
        qsizetype valueEnd = s.indexOf(quote, valueStart);
        if (valueEnd < 0) {
          valueEnd = s.size();
        }
        value = DecodeEntities(s.sliced(valueStart, valueEnd - valueStart));
        i = valueEnd + 1;
      } else {
        const qsizetype valueStart = i;
        while (i < s.size() && !s.at(i).isSpace() && s.at(i) != u'>') {
          ++i;
        }
        value = DecodeEntities(s.sliced(valueStart, i - valueStart));
      }
    }
    // For example, <A HREF="x.htm" target=_top> gives the name "a", with href "x.htm" and target
    // "_top".
    tag.attributes.insert(attrName, value);
  }
}

// Index after the comment or declaration at begin, or -1 when there is none.
qsizetype SkipMarkup(QStringView s, qsizetype begin) {
  // A comment without "-->" takes the rest of the text.
  if (s.sliced(begin).startsWith(u"<!--")) {
    const qsizetype end = s.indexOf(u"-->", begin + 4);
    return end < 0 ? s.size() : end + 3;
  }
  // "<!DOCTYPE html>" and "<?xml ...?>" end at their first '>'.
  if (begin + 1 < s.size() && (s.at(begin + 1) == u'!' || s.at(begin + 1) == u'?')) {
    const qsizetype end = s.indexOf(u'>', begin);
    return end < 0 ? s.size() : end + 1;
  }
  return -1;
}

// Names match exactly and with case, so "Aacute" and "aacute" are different entries. Names not
// listed stay as text.
constexpr std::array<std::pair<const char16_t*, char16_t>, 44> kEntities{{
    {u"amp", u'&'},         {u"lt", u'<'},          {u"gt", u'>'},          {u"quot", u'"'},
    {u"apos", u'\''},       {u"nbsp", u'\u00a0'},   {u"ndash", u'\u2013'},  {u"mdash", u'\u2014'},
    {u"hellip", u'\u2026'}, {u"laquo", u'\u00ab'},  {u"raquo", u'\u00bb'},  {u"bdquo", u'\u201e'},
    {u"rdquo", u'\u201d'},  {u"ldquo", u'\u201c'},  {u"copy", u'\u00a9'},   {u"deg", u'\u00b0'},
    {u"times", u'\u00d7'},  {u"middot", u'\u00b7'}, {u"aacute", u'\u00e1'}, {u"Aacute", u'\u00c1'},
    {u"eacute", u'\u00e9'}, {u"Eacute", u'\u00c9'}, {u"iacute", u'\u00ed'}, {u"Iacute", u'\u00cd'},
    {u"oacute", u'\u00f3'}, {u"Oacute", u'\u00d3'}, {u"ouml", u'\u00f6'},   {u"Ouml", u'\u00d6'},
    {u"odblac", u'\u0151'}, {u"Odblac", u'\u0150'}, {u"uacute", u'\u00fa'}, {u"Uacute", u'\u00da'},
    {u"uuml", u'\u00fc'},   {u"Uuml", u'\u00dc'},   {u"udblac", u'\u0171'}, {u"Udblac", u'\u0170'},
    {u"auml", u'\u00e4'},   {u"Auml", u'\u00c4'},   {u"szlig", u'\u00df'},  {u"plusmn", u'\u00b1'},
    {u"le", u'\u2264'},     {u"ge", u'\u2265'},     {u"rarr", u'\u2192'},   {u"bull", u'\u2022'},
}};

// "&#x10FFFF;" has the longest name decoded; a few leading zeros are allowed as well.
constexpr qsizetype kMaxEntityName = 9;

bool IsBlockTag(const QString& name) {
  static const QStringList blocks{u"p"_s,  u"br"_s, u"div"_s, u"li"_s, u"tr"_s,  u"td"_s,   u"th"_s,
                                  u"h1"_s, u"h2"_s, u"h3"_s,  u"h4"_s, u"h5"_s,  u"h6"_s,   u"title"_s,
                                  u"ul"_s, u"ol"_s, u"dt"_s,  u"dd"_s, u"pre"_s, u"table"_s};
  // Opening and closing forms both count, so "<p>x</p>" gives "\nx\n".
  const QString bare = name.startsWith(u'/') ? name.mid(1) : name;
  return blocks.contains(bare);
}

}  // namespace

void ForEachTag(QStringView html, const std::function<void(const HtmlTag&)>& visit) {
  // One HtmlTag is reused for every tag. The reference passed to visit holds only during that
  // call.
  HtmlTag tag;
  qsizetype i = 0;
  while ((i = html.indexOf(u'<', i)) >= 0) {
    if (const qsizetype skipped = SkipMarkup(html, i); skipped >= 0) {
      i = skipped;
      continue;
    }
    const qsizetype next = ParseTag(html, i, tag);
    if (next < 0) {
      // A '<' that starts no tag is passed over by one character.
      ++i;
      continue;
    }
    visit(tag);
    i = next;
  }
}

QString DecodeEntities(QStringView text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text.at(i);
    qsizetype semicolon = -1;
    // '&' starts a reference only when a ';' comes within the next ten characters.
    if (c == u'&') {
      // Only a short name can be an entity; searching the rest of the text for every '&' would
      // make a long run of them quadratic.
      const QStringView nearby = text.sliced(i + 1, std::min(kMaxEntityName + 1, text.size() - i - 1));
      if (const qsizetype found = nearby.indexOf(u';'); found >= 0) {
        semicolon = i + 1 + found;
      }
    }
    if (semicolon < 0) {
      out.append(c);
      ++i;
      continue;
    }
    const QStringView name = text.sliced(i + 1, semicolon - i - 1);
    bool decoded = false;
    // "&#233;" and "&#xE9;" give the same character. Zero, values above 0x10FFFF and digits that
    // fail to parse stay literal.
    if (name.startsWith(u'#') && name.size() > 1) {
      bool ok = false;
      const uint code = name.at(1) == u'x' || name.at(1) == u'X' ? name.sliced(2).toUInt(&ok, 16)
                                                                 : name.sliced(1).toUInt(&ok, 10);
      if (ok && code > 0 && code <= 0x10FFFF) {
        const char32_t code32 = code;
        out.append(QString::fromUcs4(&code32, 1));
        decoded = true;
      }
    } else {
      for (const auto& [entity, character] : kEntities) {
        if (name == QStringView(entity)) {
          out.append(QChar(character));
          decoded = true;
          break;
        }
      }
    }
    // When nothing is decoded, only the '&' is copied, and the name follows as plain characters,
    // so "&foo;" comes out unchanged.
    if (decoded) {
      i = semicolon + 1;
    } else {
      out.append(c);
      ++i;
    }
  }
  return out;
}

QString HtmlTitle(QStringView html) {
  // Uses the first "<title". The result is empty when there is none or when "</title" comes before
  // the tag's '>'. Whitespace is collapsed, so "<title> A\n B </title>" gives "A B".
  const qsizetype open = html.indexOf(u"<title", 0, Qt::CaseInsensitive);
  if (open < 0) {
    return {};
  }
  const qsizetype start = html.indexOf(u'>', open);
  const qsizetype end = html.indexOf(u"</title", open, Qt::CaseInsensitive);
  if (start < 0 || end < start) {
    return {};
  }
  return DecodeEntities(html.sliced(start + 1, end - start - 1)).simplified();
}

QString HtmlToPlainText(QStringView html) {
  QString out;
  qsizetype i = 0;
  HtmlTag tag;
  while (i < html.size()) {
    const qsizetype lt = html.indexOf(u'<', i);
    const qsizetype textEnd = lt < 0 ? html.size() : lt;
    // The text before each tag is decoded and the tags themselves are dropped. A '<' that starts
    // no tag stays in the output.
    out.append(DecodeEntities(html.sliced(i, textEnd - i)));
    if (lt < 0) {
      break;
    }
    if (const qsizetype skipped = SkipMarkup(html, lt); skipped >= 0) {
      i = skipped;
      continue;
    }
    const qsizetype next = ParseTag(html, lt, tag);
    if (next < 0) {
      out.append(u'<');
      i = lt + 1;
      continue;
    }
    i = next;
    if (tag.name == u"script" || tag.name == u"style") {
      // Script and style contents are skipped up to their closing tag, found without regard to
      // case, or to the end of the text. The next pass reads that closing tag as "/script" or
      // "/style", which adds nothing.
      const qsizetype close = html.indexOf(QString(u"</"_s + tag.name), i, Qt::CaseInsensitive);
      i = close < 0 ? html.size() : close;
    } else if (IsBlockTag(tag.name)) {
      out.append(u'\n');
    }
  }
  return out;
}

namespace {

// Windows-1250 from 0x80 on; the five bytes it leaves undefined read as U+FFFD. Our own table:
// not every Qt has the code page (a Qt without ICU, as on Windows, has none).
constexpr char16_t kWindows1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Each byte gives exactly one character. Bytes below 0x80 stay as they are, and the others are
// looked up at byte - 0x80.
QString FromWindows1250(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text[i] = QChar(byte < 0x80 ? char16_t(byte) : kWindows1250High[byte - 0x80]);
  }
  return text;
}

}  // namespace

QString DecodeTextBytes(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  // Pure ASCII is valid UTF-8 and comes back from here. A single malformed sequence sends all the
  // bytes through the Windows-1250 table, so one text never mixes the two.
  QString text = utf8(bytes);
  if (!utf8.hasError()) {
    return text;
  }
  return FromWindows1250(bytes);
}

QString DecodeHtmlBytes(const QByteArray& bytes) {
  // decoderForHtml goes by a byte-order mark or a meta charset. An unknown charset, or bytes that
  // fail to decode, fall back to DecodeTextBytes.
  QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
  if (decoder.isValid()) {
    QString text = decoder(bytes);
    if (!decoder.hasError()) {
      return text;
    }
  }
  return DecodeTextBytes(bytes);
}

}  // namespace meresszim
