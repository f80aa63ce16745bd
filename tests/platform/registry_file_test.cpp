/*
 * Tests the text form of registry contents. FormatRegistryFile writes sections and typed values
 * that ParseRegistryFile reads back to equal contents. The parser tolerates comments, blank lines,
 * carriage returns and repeated sections, and malformed text throws RegistryFileError carrying the
 * line that failed.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>

namespace meresszim {
namespace {

using namespace std::string_literals;

TEST(RegistryFileTest, FormatsReadableTextThatParsesBack) {
  // Covers each way a value is written: strings with one trailing NUL, an empty name, escapes and
  // UTF-8, a DWord, strings that cannot be shown as text, an unknown type number, and a root with
  // neither key path nor values.
  const RegistryFileContents contents{{
      {RegistryRoot::LocalMachine,
       "Software\\Microsoft\\Windows\\HTML Help",
       {{"Sugo.chm", RegistryValueType::String, "/opt/meresszim/\0"s},
        {"", RegistryValueType::ExpandString, "%HOME%/help/\0"s}}},
      {RegistryRoot::ClassesRoot,
       "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}",
       {{"quote \" and \\", RegistryValueType::String, "line\nbreak, tab\t, \xc3\xa9, \"q\"\0"s},
        {"count", RegistryValueType::DWord, "\x01\x00\x00\x00"s},
        {"no terminator", RegistryValueType::String, "abc"s},
        {"embedded null", RegistryValueType::String, "a\0b\0"s},
        {"empty", static_cast<RegistryValueType>(11), ""s}}},
      {RegistryRoot::DynData, "", {}},
  }};
  const auto text = FormatRegistryFile(contents);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help]\n"
                      "\"Sugo.chm\"=sz:\"/opt/meresszim/\"\n"
                      "@=expand_sz:\"%HOME%/help/\"\n"),
            std::string::npos)
      << text;
  // Data that is not a NUL-terminated string is written as hex bytes tagged with the type's
  // number: 4 for the DWord and 1 for the string without a terminator.
  EXPECT_NE(text.find("\"count\"=hex(4):01,00,00,00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"no terminator\"=hex(1):61,62,63\n"), std::string::npos) << text;
  // Control characters, quotes and backslashes are escaped, while UTF-8 bytes are kept as they
  // are.
  EXPECT_NE(text.find("=sz:\"line\\x0abreak, tab\\x09, \xc3\xa9, \\\"q\\\"\"\n"), std::string::npos) << text;
  // Parsing restores the trailing NUL that the sz form leaves out, so the round trip compares
  // whole values.
  EXPECT_EQ(ParseRegistryFile(text), contents);
}

TEST(RegistryFileTest, AcceptsCommentsBlankLinesCarriageReturnsAndRepeatedSections) {
  const auto contents = ParseRegistryFile(
      "# comment\r\n\r\n  [HKEY_CURRENT_USER\\A]  "
      "\r\n\"x\"=sz:\"1\"\r\n[HKEY_CURRENT_USER\\a]\n\"X\"=sz:\"2\"\n"
      "\"y\"=hex(3):\n");
  // Sections that differ only in letter case merge under the first spelling. The later "X"
  // replaces "x" and keeps its own spelling, and "hex(3):" with no bytes is empty Binary data.
  const RegistryFileContents expected{
      {{RegistryRoot::CurrentUser,
        "A",
        {{"X", RegistryValueType::String, "2\0"s}, {"y", RegistryValueType::Binary, ""}}}}};
  EXPECT_EQ(contents, expected);
}

TEST(RegistryFileTest, RejectsMalformedTextWithItsLine) {
  const struct {
    const char* name;
    const char* text;
    int line;
  } cases[] = {
      {"value before section", "\"x\"=sz:\"1\"\n", 1},
      {"unknown root", "\n[HKEY_NOWHERE\\A]\n", 2},
      {"empty key name", "[HKEY_USERS\\A\\\\B]\n", 1},
      {"trailing backslash", "[HKEY_USERS\\A\\]\n", 1},
      {"unclosed section", "[HKEY_USERS\\A\n", 1},
      {"unclosed quote", "[HKEY_USERS]\n\"x\"=sz:\"abc\n", 2},
      {"unknown escape", "[HKEY_USERS]\n\"x\"=sz:\"a\\qb\"\n", 2},
      {"bad hex digit", "[HKEY_USERS]\n\"x\"=hex(3):0g\n", 2},
      {"short hex byte", "[HKEY_USERS]\n\"x\"=hex(3):01,2\n", 2},
      {"unknown type", "[HKEY_USERS]\n\"x\"=dword:1\n", 2},
      {"text after value", "[HKEY_USERS]\n\"x\"=sz:\"a\" b\n", 2},
      {"missing equals", "[HKEY_USERS]\n\"x\" sz:\"a\"\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseRegistryFile(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const RegistryFileError& error) {
      EXPECT_EQ(error.line(), c.line) << error.what();
    }
  }
}

}  // namespace
}  // namespace meresszim
