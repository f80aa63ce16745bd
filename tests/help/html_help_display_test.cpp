// The display commands, window commands and text popups of the help class against a
// recording viewer: what each HtmlHelpA call passes, field by field, and what the class keeps.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "help/html_help.h"
#include "platform/file_registry.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

using Text = std::optional<std::string>;
using Messages = std::vector<RecordedMessage>;

// A null pointer becomes nullopt and any other pointer becomes its text. This lets the assertions
// tell a field that was never set (passed as null) apart from one set to "".
Text Copy(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// Used by PrintTo, so that gtest's failure output shows null and "" differently.
void PrintText(const Text& text, std::ostream* out) {
  if (text) {
    *out << '"' << *text << '"';
  } else {
    *out << "null";
  }
}

// Holds the HH_FTS_QUERY fields with their strings copied out, so a recorded call does not depend
// on the memory the class pointed into. The defaulted == compares field by field.
struct SearchQuery {
  std::int32_t cbStruct = 0;
  std::int32_t fUniCodeStrings = 0;
  Text pszSearchQuery;
  std::int32_t iProximity = 0;
  std::int32_t fStemmedSearch = 0;
  std::int32_t fTitleOnly = 0;
  std::int32_t fExecute = 0;
  Text pszWindow;
  bool operator==(const SearchQuery&) const = default;
};

// Holds the HH_AKLINK fields. HH_KEYWORD_LOOKUP and HH_ALINK_LOOKUP both record one of these.
struct Link {
  std::int32_t cbStruct = 0;
  std::int32_t fReserved = 0;
  Text pszKeywords;
  Text pszUrl;
  Text pszMsgText;
  Text pszMsgTitle;
  Text pszWindow;
  std::int32_t fIndexOnFail = 0;
  bool operator==(const Link&) const = default;
};

// Holds HH_POPUP with pt and rcMargins flattened into scalar fields, so that expected popups can
// be written with designated initializers and compared directly.
struct Popup {
  std::int32_t cbStruct = 0;
  std::intptr_t hinst = 0;
  std::uint32_t idString = 0;
  Text pszText;
  std::int32_t x = 0;
  std::int32_t y = 0;
  ColorRef clrForeground = 0;
  ColorRef clrBackground = 0;
  std::int32_t marginLeft = 0;
  std::int32_t marginTop = 0;
  std::int32_t marginRight = 0;
  std::int32_t marginBottom = 0;
  Text pszFont;
  bool operator==(const Popup&) const = default;
};

// One HtmlHelpA call with its data read as the command defines it.
struct ViewerCall {
  WindowHandle owner = 0;
  Text file;
  std::uint32_t command = 0;
  std::uintptr_t number = 0;  // the data of commands that take a number or 0
  Text topic;                 // the data of HH_DISPLAY_TOPIC
  // HtmlHelpA fills at most one of query, link and popup, according to the command. For every
  // other command all three stay empty, and the data lands in number.
  std::optional<SearchQuery> query;
  std::optional<Link> link;
  std::optional<Popup> popup;
  bool operator==(const ViewerCall&) const = default;

  // gtest picks this up through ADL to print a ViewerCall when an assertion fails. The query, link
  // and popup parts are printed only when they are present.
  friend void PrintTo(const ViewerCall& call, std::ostream* out) {
    *out << "{owner " << call.owner << ", file ";
    PrintText(call.file, out);
    *out << ", command " << call.command << ", number " << call.number << ", topic ";
    PrintText(call.topic, out);
    if (const auto& q = call.query) {
      *out << ", query {" << q->cbStruct << ' ' << q->fUniCodeStrings << ' ';
      PrintText(q->pszSearchQuery, out);
      *out << ' ' << q->iProximity << ' ' << q->fStemmedSearch << ' ' << q->fTitleOnly << ' ' << q->fExecute
           << ' ';
      PrintText(q->pszWindow, out);
      *out << '}';
    }
    if (const auto& l = call.link) {
      *out << ", link {" << l->cbStruct << ' ' << l->fReserved;
      for (const auto* text : {&l->pszKeywords, &l->pszUrl, &l->pszMsgText, &l->pszMsgTitle, &l->pszWindow}) {
        *out << ' ';
        PrintText(*text, out);
      }
      *out << ' ' << l->fIndexOnFail << '}';
    }
    if (const auto& p = call.popup) {
      *out << ", popup {" << p->cbStruct << ' ' << p->hinst << ' ' << p->idString << ' ';
      PrintText(p->pszText, out);
      *out << " (" << p->x << ',' << p->y << ") " << p->clrForeground << ' ' << p->clrBackground << " ["
           << p->marginLeft << ' ' << p->marginTop << ' ' << p->marginRight << ' ' << p->marginBottom << "] ";
      PrintText(p->pszFont, out);
      *out << '}';
    }
    *out << '}';
  }
};

// Stands in for the viewer. It records each call decoded per command, notes how many messages had
// been shown before that call, and returns scripted handles.
class RecordingViewer final : public HtmlHelpApi {
 public:
  explicit RecordingViewer(const ScriptedDialogs& dialogs) : m_dialogs(dialogs) {}

  std::intptr_t HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                          std::uintptr_t data) override {
    ViewerCall call{.owner = owner, .file = Copy(file), .command = command};
    // The command decides what data is. For the four structured commands data is a pointer, read
    // here through the matching struct; for the rest it is a plain number.
    switch (command) {
      case HH_DISPLAY_TOPIC:
        call.topic = Copy(reinterpret_cast<const char*>(data));
        break;
      case HH_DISPLAY_SEARCH: {
        const auto& q = *reinterpret_cast<const HH_FTS_QUERY*>(data);
        call.query = SearchQuery{q.cbStruct,       q.fUniCodeStrings, Copy(q.pszSearchQuery),
                                 q.iProximity,     q.fStemmedSearch,  q.fTitleOnly,
                                 q.fExecute,       Copy(q.pszWindow)};
        break;
      }
      case HH_KEYWORD_LOOKUP:
      // Keyword and ALink lookups pass the same structure type, so they share one case.
      case HH_ALINK_LOOKUP: {
        const auto& l = *reinterpret_cast<const HH_AKLINK*>(data);
        call.link = Link{l.cbStruct,         l.fReserved,        Copy(l.pszKeywords), Copy(l.pszUrl),
                         Copy(l.pszMsgText), Copy(l.pszMsgTitle), Copy(l.pszWindow),  l.fIndexOnFail};
        break;
      }
      case HH_DISPLAY_TEXT_POPUP: {
        const auto& p = *reinterpret_cast<const HH_POPUP*>(data);
        call.popup = Popup{p.cbStruct,           p.hinst,         p.idString,          Copy(p.pszText),
                           p.pt.x,               p.pt.y,          p.clrForeground,     p.clrBackground,
                           p.rcMargins.left,     p.rcMargins.top, p.rcMargins.right,   p.rcMargins.bottom,
                           Copy(p.pszFont)};
        break;
      }
      // HH_HELP_CONTEXT, HH_DISPLAY_INDEX, HH_DISPLAY_TOC and HH_CLOSE_ALL arrive here. The
      // expected calls list index and contents with number 0, and the topic ID as a number.
      default:
        call.number = data;
        break;
    }
    calls.push_back(std::move(call));
    // Recording the message count at the time of each call lets a test check that a warning was
    // shown before the viewer was reached, not after.
    messagesBeforeCall.push_back(m_dialogs.messages.size());
    // Queued results go first. With results {0x100, 0x200}, a command that makes two calls gets
    // 0x100 and then 0x200; once the queue is empty, every call gets result.
    if (results.empty()) return result;
    const auto next = results.front();
    results.pop_front();
    return next;
  }

  std::vector<ViewerCall> calls;
  // Kept parallel to calls, one entry per call, which is why TakeCalls clears both together.
  std::vector<std::size_t> messagesBeforeCall;
  // Handed out in turn; once they are used up, every call gets result.
  std::deque<std::intptr_t> results;
  // The default handle. Several tests compare HHWndHandle() against it to show that a handle was
  // kept.
  std::intptr_t result = 0x4711;

 private:
  // Only a reference is held, so the dialogs must outlive the viewer. The fixture declares dialogs
  // before viewer.
  const ScriptedDialogs& m_dialogs;
};

// One record shape covers all four window services. Arguments that a service does not take stay 0,
// so the recorded calls compare as plain aggregates.
struct WindowCall {
  std::string function;
  std::intptr_t first = 0;
  std::uintptr_t second = 0;
  std::uintptr_t third = 0;
  std::intptr_t fourth = 0;
  bool operator==(const WindowCall&) const = default;
  friend void PrintTo(const WindowCall& call, std::ostream* out) {
    *out << call.function << '(' << call.first << ", " << call.second << ", " << call.third << ", "
         << call.fourth << ')';
  }
};

// GetSystemMenu hands back systemMenu and GetCursorPos hands back cursor. A test can then see
// DeleteMenu receive the menu handle that GetSystemMenu returned, and popups take the point that
// GetCursorPos returned.
class RecordingWindows final : public WindowServices {
 public:
  MenuHandle GetSystemMenu(WindowHandle window, bool revert) override {
    calls.push_back({"GetSystemMenu", window, revert ? 1u : 0u});
    return systemMenu;
  }
  bool DeleteMenu(MenuHandle menu, std::uint32_t position, std::uint32_t flags) override {
    calls.push_back({"DeleteMenu", menu, position, flags});
    return true;
  }
  std::intptr_t DefWindowProcA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override {
    calls.push_back({"DefWindowProcA", window, message, wParam, lParam});
    return 0;
  }
  ScreenPoint GetCursorPos() override {
    calls.push_back({"GetCursorPos"});
    return cursor;
  }

  std::vector<WindowCall> calls;
  MenuHandle systemMenu = 0x3E;
  ScreenPoint cursor{312, 245};
};

// Id 101 has text, 102 is present but empty, and every other id is missing (nullopt). The popup
// tests rely on these three cases for the string-resource source.
class TableStrings final : public StringResources {
 public:
  std::optional<std::string> LoadResString(std::int32_t id) const override {
    const auto found = entries.find(id);
    if (found == entries.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::int32_t, std::string> entries{{101, "Tényező értéke"}, {102, ""}};
};

// Fixes the program folder, so a bare CHM name such as "Help.chm" resolves to programFolder.
// Version info comes back empty and environment expansion returns its input unchanged.
class ProgramFolderSystem final : public SystemInfo {
 public:
  explicit ProgramFolderSystem(std::string folder) : m_folder(std::move(folder)) {}
  OsVersionInfo GetVersionEx() override { return {}; }
  std::string ExpandEnvironmentStrings(const std::string& text) override { return text; }
  std::string ProgramFolder() override { return m_folder; }

 private:
  std::string m_folder;
};

// The class's messages all carry this title and the exclamation icon; only the text differs.
RecordedMessage Exclamation(const std::string& text) {
  return {"HTML Help Class", text, MessageIcon::Exclamation};
}
// Shown when HHWndHandle() is read while the stored handle is 0, as the tests of zero handles
// expect.
RecordedMessage NoHandle() { return Exclamation("No HTML Help window handle to retrieve."); }

using Command = void (HTMLHelp::*)(WindowHandle);
// The name must match the method, because the ShowOnTop warning quotes the method name and the
// test builds the expected text from it.
struct NamedCommand {
  std::string name;
  Command command;
};
// The seven display commands.
const std::vector<NamedCommand>& DisplayCommands() {
  // The order matches the expected table in EachCommandPassesItsCommandAndData, which asserts the
  // names pair up index by index.
  static const std::vector<NamedCommand> commands{
      {"HHDisplayTopicURL", &HTMLHelp::HHDisplayTopicURL}, {"HHDisplayTopicID", &HTMLHelp::HHDisplayTopicID},
      {"HHDisplaySearch", &HTMLHelp::HHDisplaySearch},     {"HHDisplayKeyword", &HTMLHelp::HHDisplayKeyword},
      {"HHDisplayIndex", &HTMLHelp::HHDisplayIndex},       {"HHDisplayContents", &HTMLHelp::HHDisplayContents},
      {"HHDisplayALink", &HTMLHelp::HHDisplayALink},
  };
  return commands;
}

class HTMLHelpDisplayTest : public ::testing::Test {
 protected:
  // Both help files exist from the start, so the class's existence check passes. The tests for a
  // missing file remove one, or name one that was never made.
  HTMLHelpDisplayTest() {
    folder.MakeFile("program/Sugo.chm");
    folder.MakeFile("program/Help.chm");
  }

  // Every HTMLHelp made here shares the same recorders. Calls and messages from several subjects
  // therefore land in the one viewer.calls and dialogs.messages, and tests take them between
  // steps.
  HTMLHelp NewHelp() {
    return HTMLHelp{PlatformServices{registry, fileSystem, system, versionResources, dialogs},
                    ViewerServices{viewer, windows, strings}};
  }

  Messages TakeMessages() { return std::exchange(dialogs.messages, {}); }
  // Clearing messagesBeforeCall keeps it aligned one-to-one with the calls that follow.
  std::vector<ViewerCall> TakeCalls() {
    viewer.messagesBeforeCall.clear();
    return std::exchange(viewer.calls, {});
  }

  // A popup of literal text with the style the class sets when nothing else is set.
  ViewerCall PlainPopupCall(WindowHandle owner, const std::string& text) const {
    // The class's default style: the position is the cursor read from the window services, both
    // colours are 0, all margins are -1, and the font string comes from Arial at size 10 with no
    // style words.
    return {.owner = owner,
            .command = HH_DISPLAY_TEXT_POPUP,
            .popup = Popup{.cbStruct = 52,
                           .pszText = text,
                           .x = windows.cursor.x,
                           .y = windows.cursor.y,
                           .marginLeft = -1,
                           .marginTop = -1,
                           .marginRight = -1,
                           .marginBottom = -1,
                           .pszFont = "Arial, 10, ascii, "}};
  }

  TempDir folder;
  // Members are initialized in declaration order. programFolder needs folder, the paths need
  // programFolder, viewer needs dialogs, and help, last of all, needs every service above it.
  const std::string programFolder = folder.Path("program");
  const std::string sugo = JoinPath(programFolder, "Sugo.chm");
  const std::string helpFile = JoinPath(programFolder, "Help.chm");
  FileRegistry registry{folder.Path("registry.txt")};
  HostFileSystem fileSystem;
  ProgramFolderSystem system{programFolder};
  PeVersionResources versionResources;
  ScriptedDialogs dialogs;
  RecordingViewer viewer{dialogs};
  RecordingWindows windows;
  TableStrings strings;
  HTMLHelp help = NewHelp();
};

// --- The "Súgó" button

TEST_F(HTMLHelpDisplayTest, SugoButtonOpensTheStartTopicWithoutOwner) {
  constexpr WindowHandle mainWindow = 0x2A;
  // Both presses make exactly one call with owner 0, because ShowOnTop is not set, so the main
  // window's handle is not passed.
  for (int press = 1; press <= 2; ++press) {
    help.SetCHMFile(JoinPath(programFolder, "Sugo.chm"));
    help.SetHHTopicURL("Sugo.htm");
    help.HHDisplayTopicURL(mainWindow);
    EXPECT_EQ(TakeCalls(), (std::vector<ViewerCall>{{.file = sugo, .command = HH_DISPLAY_TOPIC, .topic = "Sugo.htm"}}))
        << "press " << press;
    EXPECT_EQ(TakeMessages(), Messages{}) << "press " << press;
    // The handle the viewer returned is stored on every press.
    EXPECT_EQ(help.HHWndHandle(), viewer.result);
  }
}

TEST_F(HTMLHelpDisplayTest, SugoButtonWithoutTheHelpFileOnlyShowsTheMessage) {
  // With the file gone, the existence check stops the command before the viewer, and only the
  // message remains.
  std::filesystem::remove(sugo);
  help.SetCHMFile(JoinPath(programFolder, "Sugo.chm"));
  help.SetHHTopicURL("Sugo.htm");
  help.HHDisplayTopicURL(0x2A);
  EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{});
  EXPECT_EQ(TakeMessages(), Messages{Exclamation("The file " + sugo +
                                                 " does not exist.\nPlease make sure the correct path and "
                                                 "file name have been specified.")});
}

// --- Display commands

TEST_F(HTMLHelpDisplayTest, EachCommandPassesItsCommandAndData) {
  // The search structure carries empty strings, not null, and fExecute 1.
  const SearchQuery searchQuery{.cbStruct = 32, .pszSearchQuery = "", .fExecute = 1, .pszWindow = ""};
  const Link keywordLink{.cbStruct = 32, .pszKeywords = "mérés;eredmény"};
  const Link aLinkLink{.cbStruct = 32, .pszKeywords = "SeriesMode"};
  // HHDisplayKeyword makes two calls: an HH_DISPLAY_TOPIC with null topic data, although a topic
  // URL is set, and then the keyword lookup. Every other command makes one call.
  const std::vector<std::pair<std::string, std::vector<ViewerCall>>> expected{
      {"HHDisplayTopicURL", {{.file = helpFile, .command = HH_DISPLAY_TOPIC, .topic = "sub/Topic.htm"}}},
      {"HHDisplayTopicID", {{.file = helpFile, .command = HH_HELP_CONTEXT, .number = 1042}}},
      {"HHDisplaySearch", {{.file = helpFile, .command = HH_DISPLAY_SEARCH, .query = searchQuery}}},
      {"HHDisplayKeyword",
       {{.file = helpFile, .command = HH_DISPLAY_TOPIC},
        {.file = helpFile, .command = HH_KEYWORD_LOOKUP, .link = keywordLink}}},
      {"HHDisplayIndex", {{.file = helpFile, .command = HH_DISPLAY_INDEX}}},
      {"HHDisplayContents", {{.file = helpFile, .command = HH_DISPLAY_TOC}}},
      {"HHDisplayALink", {{.file = helpFile, .command = HH_ALINK_LOOKUP, .link = aLinkLink}}},
  };
  for (std::size_t i = 0; i < DisplayCommands().size(); ++i) {
    const auto& [name, command] = DisplayCommands()[i];
    ASSERT_EQ(name, expected[i].first);
    auto subject = NewHelp();
    // A bare name, which is resolved against the program folder.
    subject.SetCHMFile("Help.chm");
    subject.SetHHTopicURL("sub/Topic.htm");
    subject.SetHHTopicID(1042);
    subject.SetHHKeyword("mérés;eredmény");
    subject.SetHHALink("SeriesMode");
    viewer.results = {0x100, 0x200};
    (subject.*command)(0x2A);
    EXPECT_EQ(TakeCalls(), expected[i].second) << name;
    EXPECT_EQ(TakeMessages(), Messages{}) << name;
    // The bare name has been resolved next to the program, and the last handle is kept.
    EXPECT_EQ(subject.CHMFile(), helpFile) << name;
    EXPECT_EQ(subject.HHWndHandle(), static_cast<std::intptr_t>(expected[i].second.size() * 0x100)) << name;
  }
}

TEST_F(HTMLHelpDisplayTest, TopicIDPassesNegativeNumbersAsTheirBitPattern) {
  help.SetCHMFile(helpFile);
  help.SetHHTopicID(-2);
  // -2 arrives as 0xFFFFFFFE. The 32-bit pattern is zero-extended into the pointer-sized data, not
  // sign-extended.
  help.HHDisplayTopicID();
  EXPECT_EQ(TakeCalls(), (std::vector<ViewerCall>{{.file = helpFile, .command = HH_HELP_CONTEXT, .number = 0xFFFFFFFEu}}));
}

TEST_F(HTMLHelpDisplayTest, OwnerIsTheCallingFormOnlyWhenShownOnTop) {
  struct Case {
    std::string name;
    bool showOnTop;
    WindowHandle callingForm;
    WindowHandle owner;
    bool warns;
  };
  // The form is passed as owner only when ShowOnTop is set and a form is given. ShowOnTop without
  // a form passes owner 0 and shows one warning that names the method.
  const std::vector<Case> cases{
      {"not on top, no form", false, 0, 0, false},
      {"not on top, with form", false, 0x2A, 0, false},
      {"on top, with form", true, 0x2A, 0x2A, false},
      {"on top, no form", true, 0, 0, true},
  };
  for (const auto& c : cases) {
    for (const auto& [name, command] : DisplayCommands()) {
      auto subject = NewHelp();
      subject.SetCHMFile(helpFile);
      subject.SetHHShowOnTop(c.showOnTop);
      (subject.*command)(c.callingForm);
      // This is copied before TakeCalls, because TakeCalls clears it.
      const auto messagesBeforeCall = viewer.messagesBeforeCall;
      const auto calls = TakeCalls();
      ASSERT_FALSE(calls.empty()) << c.name << ", " << name;
      for (const auto& call : calls) EXPECT_EQ(call.owner, c.owner) << c.name << ", " << name;
      if (c.warns) {
        EXPECT_EQ(TakeMessages(), Messages{Exclamation("The " + name +
                                                       " method was called without a form being specified, "
                                                       "while HHShowOnTop was set to True.")})
            << name;
        // Shown once, before the viewer is called.
        EXPECT_EQ(messagesBeforeCall, std::vector<std::size_t>(calls.size(), 1)) << name;
      } else {
        EXPECT_EQ(TakeMessages(), Messages{}) << c.name << ", " << name;
      }
    }
  }
}

// With a window name that is not all blanks, target commands pass "file>name", keeping the name's
// blanks. Lookups pass the bare file and put the name into pszWindow. An empty or all-blank name
// counts as none.
TEST_F(HTMLHelpDisplayTest, WindowTypeJoinsTheTargetOrGoesIntoTheLookupStructure) {
  struct Case {
    std::string name;
    Text window;
    std::string target;  // of the commands that put the window into the target
    Text pszWindow;      // of the lookups
  };
  const std::vector<Case> cases{
      {"never set", std::nullopt, helpFile, std::nullopt},
      {"empty", "", helpFile, std::nullopt},
      {"blanks only", "   ", helpFile, std::nullopt},
      {"a name", "main", helpFile + ">main", "main"},
      {"a name with blanks", " main ", helpFile + "> main ", " main "},
  };
  for (const auto& c : cases) {
    for (const auto& [name, command] : DisplayCommands()) {
      auto subject = NewHelp();
      subject.SetCHMFile(helpFile);
      subject.SetHHWindow(c.window);
      (subject.*command)(0);
      const auto calls = TakeCalls();
      ASSERT_FALSE(calls.empty()) << c.name << ", " << name;
      // A command is a lookup when its last call carried a link structure.
      const bool lookup = calls.back().link.has_value();
      for (const auto& call : calls) {
        EXPECT_EQ(call.file, lookup ? helpFile : c.target) << c.name << ", " << name;
      }
      if (lookup) {
        EXPECT_EQ(calls.back().link->pszWindow, c.pszWindow) << c.name << ", " << name;
      }
      // The search structure carries no window of its own.
      if (calls.back().query) {
        // The search structure's window stays "" even when a window name is set.
        EXPECT_EQ(calls.back().query->pszWindow, Text("")) << c.name;
      }
      // A window that was never set reads back as "".
      EXPECT_EQ(subject.HHWindow(), c.window.value_or("")) << c.name << ", " << name;
    }
  }
}

TEST_F(HTMLHelpDisplayTest, LookupStructureStrings) {
  // Keywords keep the difference between never set and empty; the other three pass null for
  // empty and are left absent, which reads as empty.
  struct Case {
    std::string name;
    Text value;
    Text keywords;
    Text other;
  };
  const std::vector<Case> cases{
      {"never set", std::nullopt, std::nullopt, std::nullopt},
      {"empty", "", "", std::nullopt},
      {"a text", "Sugo.htm", "Sugo.htm", "Sugo.htm"},
  };
  const std::vector<std::pair<std::string, Command>> lookups{{"HHDisplayKeyword", &HTMLHelp::HHDisplayKeyword},
                                                             {"HHDisplayALink", &HTMLHelp::HHDisplayALink}};
  for (const auto& c : cases) {
    for (const auto& [name, command] : lookups) {
      auto subject = NewHelp();
      subject.SetCHMFile(helpFile);
      subject.SetHHKeyword(c.value);
      subject.SetHHALink(c.value);
      subject.SetHHDefaultURL(c.value);
      subject.SetHHMsgText(c.value);
      subject.SetHHMsgTitle(c.value);
      (subject.*command)(0);
      const auto calls = TakeCalls();
      ASSERT_FALSE(calls.empty());
      // pszWindow is left null because no window is set, and cbStruct is always 32 here.
      const Link expected{.cbStruct = 32,
                          .pszKeywords = c.keywords,
                          .pszUrl = c.other,
                          .pszMsgText = c.other,
                          .pszMsgTitle = c.other};
      EXPECT_EQ(calls.back().link, expected) << c.name << ", " << name;
      // The getters read back "" for both never set and empty.
      EXPECT_EQ(subject.HHDefaultURL(), c.value.value_or("")) << c.name;
      EXPECT_EQ(subject.HHMsgText(), c.value.value_or("")) << c.name;
      EXPECT_EQ(subject.HHMsgTitle(), c.value.value_or("")) << c.name;
    }
  }
}

TEST_F(HTMLHelpDisplayTest, TopicURLNeverSetPassesNullAndEmptyPassesEmpty) {
  const std::vector<std::pair<Text, Text>> cases{{std::nullopt, std::nullopt}, {"", ""}, {"a.htm", "a.htm"}};
  // A URL that was never set passes null as the topic data, while "" passes an empty string.
  for (const auto& [url, data] : cases) {
    auto subject = NewHelp();
    subject.SetCHMFile(helpFile);
    subject.SetHHTopicURL(url);
    subject.HHDisplayTopicURL();
    EXPECT_EQ(TakeCalls(), (std::vector<ViewerCall>{{.file = helpFile, .command = HH_DISPLAY_TOPIC, .topic = data}}))
        << url.value_or("(never set)");
  }
}

// Every call stores its returned handle, including 0. Reading a zero handle shows NoHandle once,
// while reading 0x51 shows nothing.
TEST_F(HTMLHelpDisplayTest, HandleOfEveryCallIsStoredAlsoWhenZero) {
  for (const auto& [name, command] : DisplayCommands()) {
    for (const auto& window : {Text{}, Text{"main"}}) {
      auto subject = NewHelp();
      subject.SetCHMFile(helpFile);
      subject.SetHHWindow(window);
      viewer.result = 0x51;
      (subject.*command)(0);
      EXPECT_EQ(subject.HHWndHandle(), 0x51) << name;
      viewer.result = 0;
      (subject.*command)(0);
      EXPECT_EQ(subject.HHWndHandle(), 0) << name;
      TakeCalls();
      EXPECT_EQ(TakeMessages(), Messages{NoHandle()}) << name;
    }
  }
}

// A file check failure stops the command before the viewer. The handle from the earlier contents
// display stays, and no ShowOnTop warning appears, although ShowOnTop is set with no form.
TEST_F(HTMLHelpDisplayTest, FileCheckFailuresStopBeforeTheViewerAndKeepTheHandle) {
  struct Case {
    std::string name;
    std::string file;
    std::string resolved;
    RecordedMessage message;
  };
  const std::vector<Case> cases{
      {"wrong extension", "notes.txt", "notes.txt", Exclamation("notes.txt is not a valid HTML Help file.")},
      {"missing bare name", "Missing.chm", JoinPath(programFolder, "Missing.chm"),
       Exclamation("The file " + JoinPath(programFolder, "Missing.chm") +
                   " does not exist.\nPlease make sure the correct path and file name have been "
                   "specified.")},
  };
  for (const auto& c : cases) {
    for (const auto& [name, command] : DisplayCommands()) {
      auto subject = NewHelp();
      subject.SetCHMFile(helpFile);
      subject.HHDisplayContents();
      TakeCalls();
      // "notes.txt" fails on its extension and stays as written, while "Missing.chm" is resolved
      // to the program folder before the existence check fails.
      subject.SetCHMFile(c.file);
      subject.SetHHShowOnTop(true);
      (subject.*command)(0);
      EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{}) << c.name << ", " << name;
      EXPECT_EQ(TakeMessages(), Messages{c.message}) << c.name << ", " << name;
      EXPECT_EQ(subject.CHMFile(), c.resolved) << c.name << ", " << name;
      EXPECT_EQ(subject.HHWndHandle(), viewer.result) << c.name << ", " << name;
    }
  }
}

// HHClose passes "" as the file with HH_CLOSE_ALL. It checks no file, sets no owner and shows no
// warning, and its zero result is not stored, so 0x4711 stays.
TEST_F(HTMLHelpDisplayTest, CloseClosesEverythingAndKeepsTheHandle) {
  help.SetCHMFile(helpFile);
  help.HHDisplayContents(0x2A);
  TakeCalls();
  help.SetCHMFile("not checked");
  help.SetHHShowOnTop(true);
  help.SetHHWindow("main");
  viewer.result = 0;
  help.HHClose();
  EXPECT_EQ(TakeCalls(), (std::vector<ViewerCall>{{.file = "", .command = HH_CLOSE_ALL}}));
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(help.HHWndHandle(), 0x4711);
}

// These two commands go to the window services alone: the system menu handle returned by
// GetSystemMenu is what DeleteMenu receives, and the viewer is not called.
TEST_F(HTMLHelpDisplayTest, WindowCommandsUseTheWindowServices) {
  help.HHDeleteJumpURLSysMenu(0x51);
  help.HHInvokeWhatsThisHelp(0x2A);
  EXPECT_EQ(windows.calls, (std::vector<WindowCall>{{"GetSystemMenu", 0x51, 0},
                                                    {"DeleteMenu", 0x3E, 0xEFFF, 0},
                                                    {"DefWindowProcA", 0x2A, 0x112, 0xF180, 0}}));
  EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{});
  EXPECT_EQ(TakeMessages(), Messages{});
}

// Without viewer services, window services are absent too. Every command returns quietly, the
// handle stays 0, and only reading that handle shows NoHandle.
TEST_F(HTMLHelpDisplayTest, WithoutAViewerCommandsSkipTheCallQuietly) {
  HTMLHelp subject{PlatformServices{registry, fileSystem, system, versionResources, dialogs}};
  subject.SetCHMFile(helpFile);
  for (const auto& [name, command] : DisplayCommands()) (subject.*command)(0);
  subject.HHClose();
  subject.HHDeleteJumpURLSysMenu(0x51);
  subject.HHInvokeWhatsThisHelp(0x2A);
  subject.SetHHPopupType(4);
  subject.SetHHPopupText("text");
  subject.HHDisplayPopup(0x2A);
  EXPECT_EQ(TakeMessages(), Messages{});
  EXPECT_EQ(subject.HHWndHandle(), 0);
  EXPECT_EQ(TakeMessages(), Messages{NoHandle()});
  EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{});
  EXPECT_EQ(windows.calls, std::vector<WindowCall>{});
}

// --- Text popups

TEST_F(HTMLHelpDisplayTest, LiteralTextPopupWithNothingElseSet) {
  help.SetCHMFile(helpFile);
  help.HHDisplayTopicURL();
  TakeCalls();
  help.SetHHShowOnTop(true);
  help.SetHHWindow("main");
  help.SetHHPopupType(4);
  help.SetHHPopupID(7);
  help.SetHHPopupText("Kilép a programból.");
  viewer.result = 0x99;
  // The owner passed is the one given, even 0, despite ShowOnTop: popups do not warn. Window name
  // and popup ID play no part in a literal popup.
  for (const WindowHandle owner : {WindowHandle{0x2A}, WindowHandle{0}}) {
    help.HHDisplayPopup(owner);
    EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{PlainPopupCall(owner, "Kilép a programból.")});
  }
  EXPECT_EQ(TakeMessages(), Messages{});
  // A popup's result is not stored; the handle from the earlier topic display stays.
  EXPECT_EQ(help.HHWndHandle(), 0x4711);
}

TEST_F(HTMLHelpDisplayTest, PopupSources) {
  struct Case {
    std::string name;
    std::int32_t type;
    Text chmFile;
    Text popupFile;
    std::int32_t id;
    Text text;
    std::optional<ViewerCall> call;  // with the plain style
    Messages messages;
  };
  // A help-file popup names "chm::/popupfile" as the file, the ID as idString, and null text.
  auto fromFile = PlainPopupCall(0x2A, "");
  fromFile.file = helpFile + "::/WhatTopic.txt";
  fromFile.popup->idString = 12;
  fromFile.popup->pszText = std::nullopt;
  auto fromResource = PlainPopupCall(0x2A, "Tényező értéke");
  auto emptyResource = PlainPopupCall(0x2A, "");
  // Type 1 reads the help file, 2 a string resource and 4 literal text. Types 0, 3 and -1 show
  // nothing and say nothing. A missing resource, or empty or never-set literal text, also shows
  // nothing silently, but an empty resource is shown.
  const std::vector<Case> cases{
      {"none", 0, "bad.doc", "bad.doc", 12, "text", std::nullopt, {}},
      {"help file entry", 1, "Help.chm", "WhatTopic.txt", 12, "ignored", fromFile, {}},
      {"help file entry, wrong help file", 1, "Help.doc", "WhatTopic.txt", 12, "text", std::nullopt,
       {Exclamation("Help.doc is not a valid HTML Help file.")}},
      {"help file entry, wrong popup file", 1, "Help.chm", "WhatTopic.htm", 12, "text", std::nullopt,
       {Exclamation("The file specified as the text popup source, 'WhatTopic.htm', is not a valid popup "
                    "file.")}},
      {"help file entry, popup file never set", 1, "Help.chm", std::nullopt, 12, "text", std::nullopt,
       {Exclamation("The file specified as the text popup source, '', is not a valid popup file.")}},
      {"string resource", 2, "bad.doc", "bad.doc", 101, "ignored", fromResource, {}},
      {"string resource that is empty", 2, std::nullopt, std::nullopt, 102, std::nullopt, emptyResource, {}},
      {"string resource the program lacks", 2, std::nullopt, std::nullopt, 999, "text", std::nullopt, {}},
      {"literal text, empty", 4, helpFile, "WhatTopic.txt", 12, "", std::nullopt, {}},
      {"literal text, never set", 4, helpFile, "WhatTopic.txt", 12, std::nullopt, std::nullopt, {}},
      {"unknown source 3", 3, "bad.doc", "bad.doc", 12, "text", std::nullopt, {}},
      {"unknown source -1", -1, std::nullopt, std::nullopt, 12, "text", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto subject = NewHelp();
    subject.SetCHMFile(c.chmFile);
    subject.SetHHPopupFile(c.popupFile);
    subject.SetHHPopupID(c.id);
    subject.SetHHPopupText(c.text);
    subject.SetHHPopupType(c.type);
    subject.HHDisplayPopup(0x2A);
    const auto expected = c.call ? std::vector<ViewerCall>{*c.call} : std::vector<ViewerCall>{};
    EXPECT_EQ(TakeCalls(), expected) << c.name;
    EXPECT_EQ(TakeMessages(), c.messages) << c.name;
    // Resolving the bare CHM name also happens on the popup path.
    if (c.type == 1 && c.chmFile == "Help.chm") {
      EXPECT_EQ(subject.CHMFile(), helpFile) << c.name;
    }
  }
}

TEST_F(HTMLHelpDisplayTest, PopupFontString) {
  struct Case {
    std::string name;
    Text font;
    Text size;
    bool bold;
    bool italic;
    bool underline;
    std::string expected;
  };
  // The font string is "font, size, ascii, " followed by style words. Bold adds "Bold ", Italic
  // adds "Italic " and Underline adds "Underline", so italic alone ends in a blank. The size
  // passes verbatim, blanks included; an empty font or size falls back to Arial and 10.
  const std::vector<Case> cases{
      {"nothing set", std::nullopt, std::nullopt, false, false, false, "Arial, 10, ascii, "},
      {"empty font and size", "", "", false, false, false, "Arial, 10, ascii, "},
      {"all styles", "Tahoma", "12", true, true, true, "Tahoma, 12, ascii, Bold Italic Underline"},
      {"bold and underline", "Arial", "9.5", true, false, true, "Arial, 9.5, ascii, Bold Underline"},
      {"italic only", "Times New Roman", " 8 ", false, true, false, "Times New Roman,  8 , ascii, Italic "},
  };
  for (const auto& c : cases) {
    auto subject = NewHelp();
    subject.SetHHPopupType(4);
    subject.SetHHPopupText("text");
    subject.SetHHPopupTextFont(c.font);
    subject.SetHHPopupTextSize(c.size);
    subject.SetHHPopupTextBold(c.bold);
    subject.SetHHPopupTextItalic(c.italic);
    subject.SetHHPopupTextUnderline(c.underline);
    subject.HHDisplayPopup(0x2A);
    const auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].popup->pszFont, c.expected) << c.name;
  }
}

TEST_F(HTMLHelpDisplayTest, PopupColours) {
  struct Case {
    std::string name;
    bool custom;
    ColorRef foreground;
    ColorRef background;
  };
  const std::vector<Case> cases{{"plain pair", false, 0x0000FF, 0xE0FFFF},
                                {"custom pair", true, 0x800000, 0x00FF00}};
  // The custom flag picks the custom pair, otherwise the plain pair. After one popup both pairs
  // are back at 0 while the flag keeps its value, so flipping it still yields 0 colours.
  for (const auto& c : cases) {
    auto subject = NewHelp();
    subject.SetHHPopupType(4);
    subject.SetHHPopupText("text");
    subject.SetHHPopupTextColor(0x0000FF);
    subject.SetHHPopupBackColor(0xE0FFFF);
    subject.SetHHPopupCustomTextColor(0x800000);
    subject.SetHHPopupCustomBackColor(0x00FF00);
    subject.SetHHPopupCustomColors(c.custom);
    subject.HHDisplayPopup(0x2A);
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].popup->clrForeground, c.foreground) << c.name;
    EXPECT_EQ(calls[0].popup->clrBackground, c.background) << c.name;
    // Both pairs are back at 0; the choice between them stays.
    EXPECT_EQ(subject.HHPopupCustomColors(), c.custom) << c.name;
    subject.HHDisplayPopup(0x2A);
    EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{PlainPopupCall(0x2A, "text")}) << c.name;
    subject.SetHHPopupCustomColors(!c.custom);
    subject.HHDisplayPopup(0x2A);
    EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{PlainPopupCall(0x2A, "text")}) << c.name;
  }
}

TEST_F(HTMLHelpDisplayTest, StyleIsResetAfterAPopupAndKeptWhenNoneIsShown) {
  const auto setStyle = [](HTMLHelp& subject) {
    subject.SetHHPopupTextColor(0x0000FF);
    subject.SetHHPopupBackColor(0xE0FFFF);
    subject.SetHHPopupTextFont("Tahoma");
    subject.SetHHPopupTextSize("12");
    subject.SetHHPopupTextBold(true);
    subject.SetHHPopupTextItalic(true);
    subject.SetHHPopupTextUnderline(true);
  };
  auto styled = PlainPopupCall(0x2A, "text");
  styled.popup->clrForeground = 0x0000FF;
  styled.popup->clrBackground = 0xE0FFFF;
  styled.popup->pszFont = "Tahoma, 12, ascii, Bold Italic Underline";

  // Popups that are not shown leave the style for the next one.
  struct NotShown {
    std::string name;
    std::function<void(HTMLHelp&)> prepare;
  };
  // Each of these preparations ends without a viewer call, and the style set before must then
  // survive into the next popup that is shown.
  const std::vector<NotShown> notShown{
      {"source 0", [](HTMLHelp& s) { s.SetHHPopupType(0); }},
      {"source 3", [](HTMLHelp& s) { s.SetHHPopupType(3); }},
      {"empty literal text", [](HTMLHelp& s) { s.SetHHPopupText(""); }},
      {"missing string resource", [](HTMLHelp& s) {
         s.SetHHPopupType(2);
         s.SetHHPopupID(999);
       }},
      {"wrong popup file", [](HTMLHelp& s) {
         s.SetHHPopupType(1);
         s.SetCHMFile("Help.chm");
         s.SetHHPopupFile("WhatTopic.htm");
       }},
  };
  for (const auto& c : notShown) {
    auto subject = NewHelp();
    setStyle(subject);
    c.prepare(subject);
    subject.HHDisplayPopup(0x2A);
    EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{}) << c.name;
    TakeMessages();
    subject.SetHHPopupType(4);
    subject.SetHHPopupText("text");
    subject.HHDisplayPopup(0x2A);
    EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{styled}) << c.name;
  }

  // Once shown, the style is back at its defaults; source, number, text and file stay.
  setStyle(help);
  help.SetHHPopupType(4);
  help.SetHHPopupText("text");
  help.SetHHPopupID(5);
  help.SetHHPopupFile("WhatTopic.txt");
  help.HHDisplayPopup(0x2A);
  EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{styled});
  help.HHDisplayPopup(0x2A);
  EXPECT_EQ(TakeCalls(), std::vector<ViewerCall>{PlainPopupCall(0x2A, "text")});
  help.SetCHMFile(helpFile);
  help.SetHHPopupType(1);
  help.HHDisplayPopup(0x2A);
  const auto calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, helpFile + "::/WhatTopic.txt");
  EXPECT_EQ(calls[0].popup->idString, 5u);
  EXPECT_EQ(TakeMessages(), Messages{});
}

TEST_F(HTMLHelpDisplayTest, PopupReadsTheCursorWhenItRuns) {
  help.SetHHPopupType(4);
  help.SetHHPopupText("text");
  // The cursor is read anew on each display and passed through unchanged, negative coordinates
  // included.
  for (const ScreenPoint cursor : {ScreenPoint{0, 0}, ScreenPoint{-40, 1200}}) {
    windows.cursor = cursor;
    help.HHDisplayPopup(0x2A);
    const auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].popup->x, cursor.x);
    EXPECT_EQ(calls[0].popup->y, cursor.y);
  }
}

}  // namespace
}  // namespace meresszim
