/*
 * Tests the HTMLHelp class against a text-file registry, the host file system, a recording dialog
 * service and a system-info object whose program folder lies inside a temporary folder. Each test
 * lays out files and registry values under that folder, calls HTMLHelp's property, lookup,
 * registration or version methods, and compares the results and the recorded dialog messages.
 * TakeMessages empties the record, so each check sees only the messages raised since the last one.
 * Version tests write PE images with chosen file versions and register their paths under class
 * keys, and detection reads those versions back through the version-resource service.
 */
#include "help/html_help.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <stdlib.h>

#include <fstream>
#include <utility>

#include "pe_image_builder.h"
#include "platform/file_registry.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/environment.h"

namespace meresszim {
namespace {

using namespace std::string_literals;
using testing::PeImageOptions;
using Messages = std::vector<RecordedMessage>;

// Help files are registered here as values named by the bare file name, with the folder as data.
constexpr const char* HelpKey = "Software\\Microsoft\\Windows\\HTML Help";
// Class keys whose default value holds a component's path; RegisterComponent writes there and
// version detection reads there.
constexpr const char* HtmlHelpClassKey = "CLSID\\{4662DAB0-D393-11D0-9A56-00C04FB68B66}\\InprocServer32";
constexpr const char* BrowserClassKey = "CLSID\\{0A89A860-D7B1-11CE-8350-444553540000}\\InProcServer32";

// Every expected message carries the same caption, so these helpers vary only the text and the
// icon.
RecordedMessage Critical(const std::string& text) { return {"HTML Help Class", text, MessageIcon::Stop}; }
RecordedMessage Exclamation(const std::string& text) {
  return {"HTML Help Class", text, MessageIcon::Exclamation};
}
RecordedMessage Information(const std::string& text) {
  return {"HTML Help Class", text, MessageIcon::Information};
}
// The file name is inserted exactly as given, so tests can check which spelling of a path was
// reported.
RecordedMessage DoesNotExist(const std::string& file) {
  return Exclamation(
      "The file " + file +
      " does not exist.\nPlease make sure the correct path and file name have been specified.");
}

// Only the file version fields are set; every other image option keeps its default.
PeImageOptions Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                       std::uint16_t revision) {
  return {.major = major, .minor = minor, .build = build, .revision = revision};
}

// The program's folder points into the test's folder; the rest is the host's.
class TestSystem final : public SystemInfo {
 public:
  // Returns whatever the test stored, so a test chooses the system family and version that
  // HTMLHelp sees.
  OsVersionInfo GetVersionEx() override { return version; }
  // Delegates to the host, so variables a test sets with setenv are expanded in registry data.
  std::string ExpandEnvironmentStrings(const std::string& text) override {
    return m_host.ExpandEnvironmentStrings(text);
  }
  std::string ProgramFolder() override { return programFolder; }

  OsVersionInfo version;
  std::string programFolder;

 private:
  HostSystem m_host;
};

// Fixture in which each test gets a fresh temp folder, registry file, dialog record and HTMLHelp
// instance.
class HTMLHelpTest : public ::testing::Test {
 protected:
  enum class Component { HtmlHelp, Browser };

  // The program folder must exist before tests create files in it or expect lookups to resolve
  // into it.
  HTMLHelpTest() {
    std::filesystem::create_directories(programFolder);
    system.programFolder = programFolder;
  }

  // Creates the key path if needed and writes the data bytes unchanged; a fatal assertion here
  // leaves only this helper, and the calling test goes on.
  void SetValue(RegistryRoot root, const std::string& key, const std::string& name, RegistryValueType type,
                const std::string& data) {
    const auto created = registry.CreateKey(root, key, RegistryAccess::AllAccess);
    ASSERT_TRUE(created.ok());
    OpenRegistryKey opened(registry, created.value);
    ASSERT_EQ(registry.SetValue(opened.handle(), name, type, data), RegistryStatus::Success);
  }

  void RegisterHelpFile(const std::string& name, const std::string& folder) {
    // Registry string data carries its terminating NUL, so one is appended; callers pass folders
    // that end in a separator by joining an empty last part.
    SetValue(RegistryRoot::LocalMachine, HelpKey, name, RegistryValueType::String, folder + '\0');
  }

  // The values of the help file key as "name=data".
  std::vector<std::string> HelpKeyValues() {
    std::vector<std::string> values;
    const auto opened = registry.OpenKey(RegistryRoot::LocalMachine, HelpKey, RegistryAccess::QueryValue);
    // A missing key gives an empty list, so a test can compare against an untouched set of
    // registrations.
    if (!opened.ok()) return values;
    OpenRegistryKey key(registry, opened.value);
    // Indexes are read upward until EnumValue fails, which ends the walk; 4096 is the size of the
    // name and data buffers.
    for (std::uint32_t index = 0;; ++index) {
      const auto value = registry.EnumValue(key.handle(), index, 4096);
      if (!value.ok()) break;
      // The data bytes go in raw, so string values keep their trailing NUL, which is why the
      // expectations end with "\0"s.
      values.push_back(value.value.name + "=" +
                       registry.QueryValue(key.handle(), value.value.name, 4096).value.bytes);
    }
    return values;
  }

  void RegisterComponent(Component component, const std::string& path) {
    // The path goes into the key's unnamed default value.
    SetValue(RegistryRoot::ClassesRoot, component == Component::HtmlHelp ? HtmlHelpClassKey : BrowserClassKey,
             "", RegistryValueType::String, path + '\0');
  }

  // Writes the component's file with the given version and registers it.
  std::string Install(Component component, const PeImageOptions& version) {
    // Both components live in the same system folder, so installing a component again overwrites
    // its file and a later case replaces the earlier version.
    const auto path =
        folder.MakeFile(component == Component::HtmlHelp ? "system/hhctrl.ocx" : "system/shdocvw.dll");
    testing::WritePeImage(path, version);
    RegisterComponent(component, path);
    return path;
  }

  // Returns the recorded messages and leaves the record empty.
  Messages TakeMessages() { return std::exchange(dialogs.messages, {}); }

  // Members initialize in declaration order: root, programFolder and registry use the temp folder,
  // and help is built last from services already constructed.
  TempDir folder;
  const std::string root = folder.Path();
  const std::string programFolder = JoinPath(root, "program");
  // The registry is kept in a text file inside the temp folder; one test appends a bad line to it.
  FileRegistry registry{folder.Path("registry.txt")};
  HostFileSystem fileSystem;
  TestSystem system;
  PeVersionResources versionResources;
  ScriptedDialogs dialogs;
  // Tests needing a different registry or version service build a second HTMLHelp from the same
  // set of other services.
  HTMLHelp help{PlatformServices{registry, fileSystem, system, versionResources, dialogs}};
};

// --- State, properties and messages

TEST_F(HTMLHelpTest, FreshInstanceReadsEmptyAndHasNoWindowHandle) {
  EXPECT_EQ(help.HHRegFileName(), "");
  EXPECT_EQ(help.HHRegFilePath(), "");
  EXPECT_FALSE(help.HHRegFileExists());
  EXPECT_EQ(help.CHMFile(), "");
  EXPECT_EQ(help.HHTopicID(), 0);
  EXPECT_FALSE(help.HHShowOnTop());
  EXPECT_FALSE(help.HHPopupCustomColors());
  EXPECT_EQ(TakeMessages(), Messages{});

  // The caption of the message that follows is still the class caption, so setting a message title
  // does not change it here.
  help.SetHHMsgTitle("A title of the caller");
  EXPECT_EQ(help.HHWndHandle(), 0);
  EXPECT_EQ(TakeMessages(), Messages{Exclamation("No HTML Help window handle to retrieve.")});
}

TEST_F(HTMLHelpTest, SettersStoreTheirValueUnchanged) {
  // Leading and trailing spaces, a name with no extension, a negative topic and an empty URL are
  // all kept as given.
  help.SetHHWindow("  Main ");
  help.SetCHMFile("no extension check here");
  help.SetHHTopicID(-7);
  help.SetHHDefaultURL("");
  // An absent keyword reads back as the empty string.
  help.SetHHKeyword(std::nullopt);
  help.SetHHPopupCustomColors(true);
  EXPECT_EQ(help.HHWindow(), "  Main ");
  EXPECT_EQ(help.CHMFile(), "no extension check here");
  EXPECT_EQ(help.HHTopicID(), -7);
  EXPECT_EQ(help.HHDefaultURL(), "");
  EXPECT_EQ(help.HHKeyword(), "");
  // The topic URL was never set and reads empty.
  EXPECT_EQ(help.HHTopicURL(), "");
  EXPECT_TRUE(help.HHPopupCustomColors());
  EXPECT_EQ(TakeMessages(), Messages{});
}

// Selector 1 gives a file in the program folder, 2 a bare name, and every other value the empty
// string.
TEST_F(HTMLHelpTest, HHSetHelpFileChoosesByItsSelector) {
  const std::pair<std::int16_t, std::string> cases[] = {
      {1, JoinPath(programFolder, "Library.chm")}, {2, "Library.txt"}, {0, ""}, {3, ""}, {-1, ""}};
  for (const auto& [selector, file] : cases) EXPECT_EQ(help.HHSetHelpFile(selector), file) << selector;
  // Choosing a file only returns its name; the stored help file stays empty.
  EXPECT_EQ(help.CHMFile(), "");
}

// --- Finding a help file

TEST_F(HTMLHelpTest, BareNameIsFoundNextToTheProgram) {
  folder.MakeFile("program/x.chm");
  std::string file = "x.chm";
  EXPECT_TRUE(help.EnsureFileExists(file));
  EXPECT_EQ(file, JoinPath(programFolder, "x.chm"));
  EXPECT_EQ(TakeMessages(), Messages{});
}

// Both folders hold the file, and the registered folder wins over the program folder; the lookup
// also records the registry findings.
TEST_F(HTMLHelpTest, BareNameIsFoundInItsRegisteredFolder) {
  folder.MakeFile("program/x.chm");
  folder.MakeFile("help/x.chm");
  RegisterHelpFile("x.chm", JoinPath(root, "help", ""));
  std::string file = "x.chm";
  EXPECT_TRUE(help.EnsureFileExists(file));
  EXPECT_EQ(file, JoinPath(root, "help", "x.chm"));
  EXPECT_EQ(help.HHRegFileName(), "x.chm");
  EXPECT_EQ(help.HHRegFilePath(), JoinPath(root, "help", ""));
  EXPECT_TRUE(help.HHRegFileExists());
  EXPECT_EQ(TakeMessages(), Messages{});
}

// The two messages name the file differently: once as the stored folder joined with the name, once
// as the rewritten argument.
TEST_F(HTMLHelpTest, RegisteredFileMissingFromItsFolderIsReportedTwice) {
  RegisterHelpFile("x.chm", JoinPath(root, "help", ""));
  std::string file = "x.chm";
  EXPECT_FALSE(help.EnsureFileExists(file));
  EXPECT_EQ(file, JoinPath(root, "help", "x.chm"));
  EXPECT_FALSE(help.HHRegFileExists());
  EXPECT_EQ(TakeMessages(), (Messages{DoesNotExist(JoinPath(root, "help", "", "x.chm")),
                                      DoesNotExist(JoinPath(root, "help", "x.chm"))}));
}

// A bare name is rewritten to the program folder even when the file is missing, while a relative
// path with a folder part is left and reported as given.
TEST_F(HTMLHelpTest, MissingFileIsReportedUnderTheNameLookedFor) {
  std::string bare = "x.chm";
  EXPECT_FALSE(help.EnsureFileExists(bare));
  EXPECT_EQ(bare, JoinPath(programFolder, "x.chm"));
  const std::string inSub = JoinPath("sub", "x.chm");
  std::string relative = inSub;
  EXPECT_FALSE(help.EnsureFileExists(relative));
  EXPECT_EQ(relative, inSub);
  EXPECT_EQ(TakeMessages(), (Messages{DoesNotExist(JoinPath(programFolder, "x.chm")), DoesNotExist(inSub)}));
}

// A path counts as existing if anything matches it: a folder itself, or a wildcard pattern that
// matches a file. A path ending in a separator matches nothing, and paths with folder parts are
// never rewritten.
TEST_F(HTMLHelpTest, AnyMatchCountsAsExisting) {
  folder.MakeFile("help/Sugo.chm");
  const std::pair<std::string, bool> cases[] = {
      {JoinPath(root, "help"), true},
      {JoinPath(root, "help", "*.chm"), true},
      {JoinPath(root, "help", "S?go.chm"), true},
      {JoinPath(root, "help", "*.txt"), false},
      {JoinPath(root, "help", ""), false},
  };
  for (const auto& [name, exists] : cases) {
    std::string file = name;
    EXPECT_EQ(help.EnsureFileExists(file), exists) << name;
    EXPECT_EQ(file, name);
  }
  EXPECT_EQ(TakeMessages(), (Messages{DoesNotExist(JoinPath(root, "help", "*.txt")),
                                      DoesNotExist(JoinPath(root, "help", ""))}));
}

// The earlier registration for x.chm does not redirect other names: notes.txt is reported as no
// help file, yet is still found next to the program and the call returns true.
TEST_F(HTMLHelpTest, BareNameThatIsNoHelpFileIgnoresAnEarlierRegistration) {
  folder.MakeFile("help/x.chm");
  folder.MakeFile("program/notes.txt");
  RegisterHelpFile("x.chm", JoinPath(root, "help", ""));
  help.HHCheckRegistry("x.chm");
  ASSERT_EQ(help.HHRegFileName(), "x.chm");

  std::string notes = "notes.txt";
  EXPECT_TRUE(help.EnsureFileExists(notes));
  EXPECT_EQ(notes, JoinPath(programFolder, "notes.txt"));
  std::string empty;
  // An empty name resolves to the program folder joined with nothing, which does not exist.
  EXPECT_FALSE(help.EnsureFileExists(empty));
  EXPECT_EQ(empty, JoinPath(programFolder, ""));
  EXPECT_EQ(TakeMessages(), (Messages{Exclamation("notes.txt is not a valid HTML Help file."),
                                      DoesNotExist(JoinPath(programFolder, ""))}));
}

// --- The registry check

TEST_F(HTMLHelpTest, CheckFindsARegistrationWhateverTheCaseAndKeepsTheCallersSpelling) {
  folder.MakeFile("help/X.CHM");
  RegisterHelpFile("x.chm", JoinPath(root, "help", ""));
  const std::string file = JoinPath(root, "Any", "X.CHM");
  // The result is false even though a registration is found; the findings are read through the
  // HHReg properties.
  EXPECT_EQ(help.HHCheckRegistry(file), std::optional<bool>(false));
  EXPECT_EQ(file, JoinPath(root, "Any", "X.CHM"));
  EXPECT_EQ(help.HHRegFileName(), "X.CHM");
  EXPECT_EQ(help.HHRegFilePath(), JoinPath(root, "help", ""));
  EXPECT_TRUE(help.HHRegFileExists());
  EXPECT_EQ(TakeMessages(), Messages{});

  // An empty name gives no result and leaves the earlier findings untouched.
  EXPECT_EQ(help.HHCheckRegistry(""), std::nullopt);
  EXPECT_EQ(help.HHRegFileName(), "X.CHM");
  EXPECT_TRUE(help.HHRegFileExists());

  // A trailing space makes the name no help file: the name stays recorded, but the exists flag is
  // cleared and one message is raised.
  EXPECT_EQ(help.HHCheckRegistry(JoinPath(root, "help", "X.CHM ")), std::optional<bool>(false));
  EXPECT_EQ(help.HHRegFileName(), "X.CHM") << "a name that is no help file leaves the findings";
  EXPECT_FALSE(help.HHRegFileExists());
  EXPECT_EQ(TakeMessages(),
            Messages{Exclamation(JoinPath(root, "help", "X.CHM ") + " is not a valid HTML Help file.")});
}

// The value named x.chm holds a number rather than text, so it is skipped and x.chm counts as not
// registered.
TEST_F(HTMLHelpTest, CheckReadsExpandableStringsAndSkipsValuesOfOtherTypes) {
  folder.MakeFile("help/z.chm");
  ::setenv("MERESSZIM_TEST_HELP", JoinPath(root, "help").c_str(), 1);
  SetValue(RegistryRoot::LocalMachine, HelpKey, "x.chm", RegistryValueType::DWord, "\x01\x00\x00\x00"s);
  // The expandable string is expanded through the system's environment, giving the help folder
  // with its trailing separator.
  SetValue(RegistryRoot::LocalMachine, HelpKey, "z.chm", RegistryValueType::ExpandString,
           "%MERESSZIM_TEST_HELP%"s + PathSeparator + '\0');
  help.HHCheckRegistry("x.chm");
  EXPECT_EQ(help.HHRegFileName(), "");
  help.HHCheckRegistry("z.chm");
  EXPECT_EQ(help.HHRegFileName(), "z.chm");
  EXPECT_EQ(help.HHRegFilePath(), JoinPath(root, "help", ""));
  EXPECT_TRUE(help.HHRegFileExists());
  EXPECT_EQ(TakeMessages(), Messages{});
}

TEST_F(HTMLHelpTest, CheckTakesTheFolderOfOddlyWrittenRegistrations) {
  // A name too long for the lookup's buffer comes first and must not hide the others.
  RegisterHelpFile(std::string(3000, 'n') + ".chm", "/nowhere/");
  // A name containing '=' is still found, so names are matched whole rather than split.
  SetValue(RegistryRoot::LocalMachine, HelpKey, "a=b.chm", RegistryValueType::String,
           JoinPath(root, "eq", ""));
  SetValue(RegistryRoot::LocalMachine, HelpKey, "bare.chm", RegistryValueType::String,
           JoinPath(root, "bare", ""));
  // The data holds an embedded NUL, and only the text before it is taken as the folder.
  SetValue(RegistryRoot::LocalMachine, HelpKey, "two.chm", RegistryValueType::String,
           JoinPath(root, "two", "\0rest\0"s));
  const std::pair<std::string, std::string> cases[] = {{"a=b.chm", JoinPath(root, "eq", "")},
                                                       {"bare.chm", JoinPath(root, "bare", "")},
                                                       {"two.chm", JoinPath(root, "two", "")}};
  for (const auto& [name, path] : cases) {
    // Creates the file inside the case's registered folder by cutting root and one separator off
    // the expected path and appending the name.
    folder.MakeFile(path.substr(root.size() + 1) + name);
    help.HHCheckRegistry(name);
    EXPECT_EQ(help.HHRegFileName(), name);
    EXPECT_EQ(help.HHRegFilePath(), path) << name;
    EXPECT_TRUE(help.HHRegFileExists()) << name;
  }
  EXPECT_EQ(TakeMessages(), Messages{});
}

// Three unreadable cases each leave the name unregistered and silent: no key, an expansion longer
// than the buffer, and a registry file that fails to parse.
TEST_F(HTMLHelpTest, UnreadableRegistrationsCountAsNotRegistered) {
  folder.MakeFile("help/x.chm");
  help.HHCheckRegistry("x.chm");
  EXPECT_EQ(help.HHRegFileName(), "") << "no help file key at all";

  ::setenv("MERESSZIM_TEST_LONG", std::string(3000, 'd').c_str(), 1);
  SetValue(RegistryRoot::LocalMachine, HelpKey, "x.chm", RegistryValueType::ExpandString,
           "%MERESSZIM_TEST_LONG%\0"s);
  help.HHCheckRegistry("x.chm");
  EXPECT_EQ(help.HHRegFileName(), "") << "expansion longer than the buffer";

  // Appending a line that is not in the registry file's format makes the whole registry
  // unreadable.
  std::ofstream(folder.Path("registry.txt"), std::ios::app) << "not a registry line\n";
  help.HHCheckRegistry("x.chm");
  EXPECT_EQ(help.HHRegFileName(), "") << "unreadable registry";
  EXPECT_EQ(TakeMessages(), Messages{});
}

// --- Registration

TEST_F(HTMLHelpTest, RegisterWritesTheFolderUnderTheBareNameAndReadsItBack) {
  const auto path = folder.MakeFile("help/x.chm");
  std::string file = path;
  help.HHRegister(file);
  EXPECT_EQ(file, "x.chm");
  EXPECT_EQ(HelpKeyValues(), std::vector<std::string>{"x.chm=" + JoinPath(root, "help", "\0"s)});
  EXPECT_EQ(help.HHRegFileName(), "x.chm");
  EXPECT_EQ(help.HHRegFilePath(), JoinPath(root, "help", ""));
  EXPECT_TRUE(help.HHRegFileExists());
  EXPECT_EQ(TakeMessages(), Messages{});

  // After registration, a bare-name lookup resolves to the registered file rather than to the
  // program folder.
  std::string bare = "x.chm";
  EXPECT_TRUE(help.EnsureFileExists(bare));
  EXPECT_EQ(bare, path);
}

// Each refused call leaves both the argument and the registry as they were.
TEST_F(HTMLHelpTest, RegisterRefusesWithoutWriting) {
  folder.MakeFile("help/Sugo.chm");
  folder.MakeFile("other/Sugo.chm");
  folder.MakeFile("other/x.txt");
  // Registered in lower case, so the capitalized name in another folder still matches this
  // registration.
  RegisterHelpFile("sugo.chm", JoinPath(root, "help", ""));
  const auto registered = HelpKeyValues();
  const struct {
    const char* name;
    std::string file;
    Messages messages;
  } cases[] = {
      {"empty name", "", {}},
      {"no help file",
       JoinPath(root, "other", "x.txt"),
       {Exclamation(JoinPath(root, "other", "x.txt") + " is not a valid HTML Help file.")}},
      {"registered in another folder",
       JoinPath(root, "other", "Sugo.chm"),
       {Information("The file " + JoinPath(root, "other", "Sugo.chm") +
                    " is already registered.  HHRegister will not be run as no action need be "
                    "taken.")}},
      {"bare name", "x.chm", {Exclamation("Cannot register x.chm without having a supplied path.\"")}},
      {"missing file",
       JoinPath(root, "missing", "x.chm"),
       {DoesNotExist(JoinPath(root, "missing", "x.chm"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.file;
    help.HHRegister(file);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(TakeMessages(), c.messages);
    EXPECT_EQ(HelpKeyValues(), registered);
  }
}

// The registry file would lie under a regular file, so its key cannot be created, and HHRegister
// reports only a general error.
TEST_F(HTMLHelpTest, RegisterReportsAKeyThatCannotBeCreated) {
  const auto file = folder.MakeFile("help/x.chm");
  FileRegistry blocked(std::filesystem::path(file) / "registry.txt");
  HTMLHelp blockedHelp(PlatformServices{blocked, fileSystem, system, versionResources, dialogs});
  std::string name = file;
  blockedHelp.HHRegister(name);
  EXPECT_EQ(TakeMessages(), Messages{Exclamation("HTML Help Class: HHRegister Error")});
}

// The registration is matched whatever the case and removed while other values stay; the findings
// are cleared and the argument becomes its bare name.
TEST_F(HTMLHelpTest, UnRegisterRemovesTheRegistration) {
  folder.MakeFile("help/x.chm");
  RegisterHelpFile("x.chm", JoinPath(root, "help", ""));
  RegisterHelpFile("y.chm", JoinPath(root, "help", ""));
  std::string file = JoinPath(root, "elsewhere", "X.CHM");
  help.HHUnRegister(file);
  EXPECT_EQ(file, "X.CHM");
  EXPECT_EQ(HelpKeyValues(), std::vector<std::string>{"y.chm=" + JoinPath(root, "help", "\0"s)});
  EXPECT_EQ(help.HHRegFileName(), "");
  EXPECT_EQ(help.HHRegFilePath(), "");
  EXPECT_FALSE(help.HHRegFileExists());
#ifdef _WIN32
  EXPECT_EQ(TakeMessages(), Messages{});  // Windows finds "x.chm" under "X.CHM"
#else
  // On a case-sensitive file system X.CHM is not found in the registered folder and is reported,
  // but the registration is still removed.
  EXPECT_EQ(TakeMessages(), Messages{DoesNotExist(JoinPath(root, "help", "", "X.CHM"))});
#endif

  // A second call finds nothing to remove and only informs.
  help.HHUnRegister(file);
  EXPECT_EQ(file, "X.CHM");
  EXPECT_EQ(TakeMessages(),
            Messages{Information("The file X.CHM is not registered.  "
                                 "HHUnRegister will not be run as no action need be taken.")});
}

// --- Installation and version checks

TEST_F(HTMLHelpTest, CurrentComponentsMeetTheMinimumConfiguration) {
  // Version texts pad the minor to two digits and write revision 0 as two zeros: 4,74,8702,0
  // becomes 4.74.8702.00, and 5,0,2919,6307 becomes 5.00.2919.6307.
  Install(Component::HtmlHelp, Version(4, 74, 8702, 0));
  Install(Component::Browser, Version(5, 0, 2919, 6307));
  EXPECT_TRUE(help.HHVerifyMinConfig(16, 256));
  EXPECT_EQ(help.HHFriendlyName(), "1.3");
  EXPECT_EQ(help.IEFriendlyName(), "5.01");
  EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
  EXPECT_EQ(help.IEVersion(), "5.00.2919.6307");
  EXPECT_EQ(TakeMessages(), Messages{});
}

TEST_F(HTMLHelpTest, UnlistedCodeFailsAndLeavesUnknownUntilTheNextDetection) {
  Install(Component::HtmlHelp, Version(4, 74, 8702, 0));
  Install(Component::Browser, Version(5, 0, 2919, 6307));
  // Code 15 fails and leaves the HTML Help release name as unknown, until reading the version
  // detects again and restores 1.3.
  EXPECT_FALSE(help.HHVerifyMinConfig(15, 256));
  EXPECT_EQ(help.HHFriendlyName(), "unknown");
  EXPECT_EQ(help.HHVersion(), "4.74.8702.00");
  EXPECT_EQ(help.HHFriendlyName(), "1.3");

  // The same happens for the browser with code 276.
  EXPECT_FALSE(help.HHVerifyMinConfig(16, 276));
  EXPECT_EQ(help.IEFriendlyName(), "unknown");
  EXPECT_EQ(help.IEVersion(), "5.00.2919.6307");
  EXPECT_EQ(TakeMessages(), Messages{});
}

// Versions compare as texts: "." sorts before the digits, and a text that begins a longer
// one is the lower.
TEST_F(HTMLHelpTest, MinimumVersionsCompareAsTexts) {
  const struct {
    const char* name;
    PeImageOptions htmlHelp;
    PeImageOptions browser;
    std::int32_t minHH;
    std::int32_t minIE;
    bool passes;
  } cases[] = {
      {"equal to the minimum's start", Version(4, 72, 7290, 0), Version(4, 70, 1155, 0), 16, 256, true},
      {"below the HTML Help minimum", Version(4, 74, 8701, 99), Version(5, 0, 2919, 6307), 26, 256, false},
      {"same digits, one more part", Version(4, 72, 8164, 0), Version(5, 0, 2919, 6307), 19, 256, true},
      {"major 10 is lower than 4", Version(10, 0, 1, 1), Version(5, 0, 2919, 6307), 16, 256, false},
      {"build 0 writes a short text", Version(4, 72, 0, 5), Version(5, 0, 2919, 6307), 16, 256, false},
      {"two-digit minor over one digit", Version(4, 72, 7290, 0), Version(5, 0, 2717, 2000), 16, 270, true},
      {"equal browser version", Version(4, 72, 7290, 0), Version(5, 0, 2014, 213), 16, 267, true},
      {"browser one below", Version(4, 72, 7290, 0), Version(5, 0, 2014, 212), 16, 267, false},
      {"two-digit revision", Version(4, 72, 7290, 0), Version(4, 72, 3110, 3), 16, 263, true},
      {"5.01 minimum", Version(4, 72, 7290, 0), Version(5, 0, 2919, 6307), 16, 274, true},
      {"5.5 minimum passed", Version(4, 72, 7290, 0), Version(5, 50, 3825, 1300), 16, 275, true},
      {"5.5 minimum missed", Version(4, 72, 7290, 0), Version(5, 0, 2919, 6307), 16, 275, false},
  };
  // Install overwrites the same two files, so each case sees only its own versions.
  for (const auto& c : cases) {
    Install(Component::HtmlHelp, c.htmlHelp);
    Install(Component::Browser, c.browser);
    EXPECT_EQ(help.HHVerifyMinConfig(c.minHH, c.minIE), c.passes) << c.name;
  }
  EXPECT_EQ(TakeMessages(), Messages{});
}

TEST_F(HTMLHelpTest, ReleaseNamesFollowTheFileVersions) {
  const struct {
    Component component;
    PeImageOptions version;
    const char* text;
    const char* name;
  } cases[] = {
      {Component::HtmlHelp, Version(4, 72, 7290, 0), "4.72.7290.00", "1.0"},
      {Component::HtmlHelp, Version(4, 72, 8164, 0), "4.72.8164.00", "1.1b"},
      {Component::HtmlHelp, Version(4, 74, 8637, 0), "4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"},
      {Component::HtmlHelp, Version(4, 72, 0, 7290), "4.72.7290", "unknown"},
      {Component::HtmlHelp, Version(5, 0, 0, 5), "5.00.0005", "unknown"},
      {Component::Browser, Version(4, 70, 1155, 0), "4.70.1155.00", "3.0"},
      {Component::Browser, Version(4, 70, 1300, 0), "4.70.1300.00", "3.02"},
      {Component::Browser, Version(4, 71, 1008, 3000), "4.71.1008.3000", "4.0 PP2"},
      {Component::Browser, Version(4, 72, 3110, 300), "4.72.3110.300", "4.0 SP1"},
      {Component::Browser, Version(5, 0, 518, 5000), "5.00.518.5000", "5.0 beta 1"},
      {Component::Browser, Version(5, 0, 910, 1308), "5.00.910.1308", "5.0 beta 2"},
      {Component::Browser, Version(5, 0, 2919, 800), "5.00.2919.800",
       "5.x (Windows 2000 RC1, build 5.00.2072)"},
      {Component::Browser, Version(5, 50, 3825, 1300), "5.50.3825.1300", "5.5 Platform Preview"},
      {Component::Browser, Version(6, 0, 2800, 1106), "6.00.2800.1106", "unknown"},
  };
  for (const auto& c : cases) {
    // A fresh instance for each case, so nothing detected for an earlier case carries over.
    HTMLHelp fresh(PlatformServices{registry, fileSystem, system, versionResources, dialogs});
    Install(c.component, c.version);
    if (c.component == Component::HtmlHelp) {
      EXPECT_EQ(fresh.HHFriendlyName(), c.name) << c.text;
      EXPECT_EQ(fresh.HHVersion(), c.text);
    } else {
      EXPECT_EQ(fresh.IEFriendlyName(), c.name) << c.text;
      EXPECT_EQ(fresh.IEVersion(), c.text);
    }
  }
  EXPECT_EQ(TakeMessages(), Messages{});
}

TEST_F(HTMLHelpTest, MissingComponentsAreReportedEveryTime) {
  // With no class key, every property read detects again and reports again: two version reads and
  // one release-name read give three messages.
  const auto notRegistered = Critical("Hhctrl.ocx is not registered.  Please install HTML Help.");
  EXPECT_EQ(help.HHVersion(), "");
  EXPECT_EQ(help.HHVersion(), "");
  EXPECT_EQ(help.HHFriendlyName(), "unknown");
  EXPECT_EQ(help.IEVersion(), "");
  EXPECT_EQ(TakeMessages(),
            (Messages{notRegistered, notRegistered, notRegistered,
                      Critical("Shdocvw.dll is not registered.  Please install Internet Explorer.")}));

  // Both components are now registered, but no file exists at either path.
  RegisterComponent(Component::HtmlHelp, JoinPath(root, "system", "hhctrl.ocx"));
  RegisterComponent(Component::Browser, JoinPath(root, "system", "shdocvw.dll"));
  const auto htmlHelpMissing =
      Critical("Hhctrl.ocx is not in its registered location.  Please reinstall HTML Help.");
  const auto browserMissing =
      Critical("Internet Explorer is not in its registered location.  Please reinstall Internet Explorer.");
  // The release names detect again, as no version is stored.
  EXPECT_FALSE(help.HHVerifyMinConfig(16, 256));
  EXPECT_EQ(TakeMessages(), (Messages{htmlHelpMissing, browserMissing, htmlHelpMissing, browserMissing}));
}

// A version service that throws is caught: all four text properties read empty, not unknown, and
// nothing is reported.
TEST_F(HTMLHelpTest, TextPropertiesIgnoreErrorsOfTheServicesUnderThem) {
  struct FailingVersionResources final : VersionResources {
    std::optional<FixedFileInfo> GetFixedFileInfo(const std::string&) override {
      throw std::runtime_error("unreadable");
    }
  } failing;
  HTMLHelp subject{PlatformServices{registry, fileSystem, system, failing, dialogs}};
  Install(Component::HtmlHelp, Version(4, 74, 8702, 0));
  Install(Component::Browser, Version(5, 0, 2919, 6307));
  EXPECT_EQ(subject.HHVersion(), "");
  EXPECT_EQ(subject.IEVersion(), "");
  EXPECT_EQ(subject.HHFriendlyName(), "");
  EXPECT_EQ(subject.IEFriendlyName(), "");
  EXPECT_EQ(TakeMessages(), Messages{});
}

TEST_F(HTMLHelpTest, FailedDetectionKeepsThePreviousVersion) {
  const auto path = Install(Component::HtmlHelp, Version(4, 73, 8561, 0));
  EXPECT_EQ(help.HHVersion(), "4.73.8561.00");
  // Once the file is removed, detection fails with a message, and the version found earlier stays,
  // so the release name 1.22 still follows from it.
  std::filesystem::remove(path);
  EXPECT_EQ(help.HHVersion(), "4.73.8561.00");
  EXPECT_EQ(help.HHFriendlyName(), "1.22");
  EXPECT_EQ(TakeMessages(),
            Messages{Critical("Hhctrl.ocx is not in its registered location.  Please reinstall HTML Help.")});

  // A file without version information gives the empty version text, without a message.
  folder.MakeFile("system/hhctrl.ocx", testing::BuildPeImage({.resourceType = 3}));
  // Here detection succeeds but finds no version, so the stored version becomes empty and the
  // release name reads unknown.
  EXPECT_EQ(help.HHVersion(), "");
  EXPECT_EQ(help.HHFriendlyName(), "unknown");
  EXPECT_EQ(TakeMessages(), Messages{});
}

// Short folder names of a drive path are replaced folder by folder, with a first-match search;
// on Linux the "drive" is a folder named "C:" in the current folder, and wildcards stand in for
// short names. Windows systems from family 4 on ask the long-path service instead.
TEST_F(HTMLHelpTest, ShortDrivePathsAreWalkedOnOlderSystems) {
  // The drive folder is relative to the current folder, so the test moves into the temp folder and
  // moves back at the end.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  testing::WritePeImage(folder.MakeFile("C:/Program Files/HTML Help/hh~ctrl.ocx"), Version(4, 73, 8252, 0));
  // The registered path is quoted and uses wildcards for folder parts; the walked cases show the
  // quotes are removed before the search.
  RegisterComponent(Component::HtmlHelp, "\"C:/Program*/HTML*/hh~ctrl.ocx\"");
  const auto notInLocation =
      Critical("Hhctrl.ocx is not in its registered location.  Please reinstall HTML Help.");
  const struct {
    OsPlatform platform;
    std::uint32_t major;
    std::uint32_t minor;
    bool walked;
  } cases[] = {
      {OsPlatform::Windows9x, 4, 0, true},  {OsPlatform::Windows9x, 4, 10, false},
      {OsPlatform::WindowsNT, 3, 51, true}, {OsPlatform::WindowsNT, 4, 0, true},
      {OsPlatform::WindowsNT, 5, 0, false}, {OsPlatform::WindowsNT, 6, 0, true},
      {OsPlatform::Posix, 6, 1, true},
  };
  for (const auto& c : cases) {
    // The version is set before a fresh instance is built, so each case detects on its own.
    system.version = {c.platform, c.major, c.minor};
    HTMLHelp fresh(PlatformServices{registry, fileSystem, system, versionResources, dialogs});
    // The Windows 9x 4.10 and NT 5.0 cases give the empty version and a message, and every other
    // case in the table finds the file.
    EXPECT_EQ(fresh.HHVersion(), c.walked ? "4.73.8252.00" : "") << c.major << "." << c.minor;
    EXPECT_EQ(TakeMessages(), c.walked ? Messages{} : Messages{notInLocation});
  }

  // No folder matches Programs*, so the walk fails; the fixture's instance had no earlier version
  // and reads empty.
  RegisterComponent(Component::HtmlHelp, "C:/Programs*/HTML*/hh~ctrl.ocx");
  EXPECT_EQ(help.HHVersion(), "");
  EXPECT_EQ(TakeMessages(), Messages{notInLocation});
  std::filesystem::current_path(previous);
}

TEST_F(HTMLHelpTest, PathsWithATildeOutsideADrivePathAreUsedUnchanged) {
  // The tilde lies in a path that does not start with a drive, so the path is used as registered
  // without any walk.
  const auto path = folder.MakeFile("sys~1/hhctrl.ocx");
  testing::WritePeImage(path, Version(4, 73, 8412, 0));
  RegisterComponent(Component::HtmlHelp, path);
  EXPECT_EQ(help.HHVersion(), "4.73.8412.00");
  EXPECT_EQ(TakeMessages(), Messages{});
}

// HHInstalled turns true once this type library key exists, and neither result raises a message.
TEST_F(HTMLHelpTest, InstalledWhenTheTypeLibraryKeyOpens) {
  EXPECT_FALSE(help.HHInstalled());
  SetValue(RegistryRoot::LocalMachine,
           "SOFTWARE\\Classes\\TypeLib\\{ADB880A2-D8FF-11CF-9377-00AA003B7A11}\\1.0", "",
           RegistryValueType::String, "HHCtrl 4.0 Type Library\0"s);
  EXPECT_TRUE(help.HHInstalled());
  EXPECT_EQ(TakeMessages(), Messages{});
}

}  // namespace
}  // namespace meresszim
