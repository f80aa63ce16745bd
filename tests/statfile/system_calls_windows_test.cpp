// Windows' file rules with a real second program (hold_file, beside this test) holding the file:
// a file held for a moment is waited for and the call succeeds; one held longer than the library
// waits is told as held by another program, naming the file, never as a lack of permission. And
// the files the library keeps beside a data file (lock files, temporaries) are hidden, as their
// leading dot hides them on POSIX systems, while the data file itself is not.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_text.h"
#include "statfile/atomic_file.h"
#include "statfile/file_hold.h"
#include "statfile/file_identity.h"
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"
#include "statfile/system_calls.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

// hold_file started on a file, holding it once constructed; ended, if still running, when gone.
class Holder final {
 public:
  Holder(const std::string& path, const char* share, int milliseconds) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"hold_file.exe";
    std::wstring command = L"\"" + program + L"\" \"" + Widen(path) + L"\" " + Widen(share) + L" " +
                           std::to_wstring(milliseconds);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&output_, &write, &inherited, 0)) return;
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process_) != 0;
    CloseHandle(write);
    if (!started) return;
    // The file is held once the program says so.
    std::string said;
    char buffer[64];
    DWORD got = 0;
    while (said.find("held") == std::string::npos &&
           ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0)
      said.append(buffer, got);
    holding_ = said.find("held") != std::string::npos;
  }
  ~Holder() {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (output_ != nullptr) CloseHandle(output_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Holding() const { return holding_; }

 private:
  HANDLE output_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool holding_ = false;
};

struct Outcome {
  StaStatus status = 0;
  std::string detail;
};

// Opens the file and closes it again.
Outcome Open(const std::string& path) {
  Outcome outcome;
  const StaHandle handle = StaOpenFile(path.c_str());
  if (handle == 0) {
    outcome.status = StaLastOpenError(&outcome.detail);
    return outcome;
  }
  outcome.status = StaCloseFile(handle);
  if (outcome.status != 0) StaLastError(&outcome.detail);
  return outcome;
}

// Creates a file in place of the one there: the old file is replaced when the new one is closed.
Outcome CreateOver(const std::string& path) {
  Outcome outcome;
  const StaHandle handle = StaCreateFile(2, 3, path.c_str());
  if (handle == 0) {
    outcome.status = StaLastOpenError(&outcome.detail);
    return outcome;
  }
  outcome.status = StaCloseFile(handle);
  if (outcome.status != 0) StaLastError(&outcome.detail);
  return outcome;
}

// Well past the library's two seconds of waiting; the holder is ended once the call has answered.
constexpr int kLongHoldMs = 20000;
constexpr int kShortHoldMs = 300;

TEST(SystemCallsWindowsTest, AFileHeldAMomentIsWaitedForAndOneHeldLongerIsToldAsHeld) {
  const struct {
    const char* name;
    const char* file;
    const char* share;  // what the other program shares
    Outcome (*call)(const std::string&);
  } cases[] = {
      {"OpenCsvSharingNothing", "adat.csv", "none", Open},
      {"OpenOwnFileSharingNothing", "adat.sta", "none", Open},
      // As a spreadsheet holds a file: reading shared, writing not.
      {"OpenOwnFileSharingOnlyReading", "adat.sta", "r", Open},
      {"ReplaceCsvNotSharingRemoval", "adat.csv", "rw", CreateOver},
      // Our own file is rewritten in place, so only a program that shares no writing holds it.
      {"RewriteOwnFileSharingOnlyReading", "adat.sta", "r", CreateOver},
  };
  for (const auto& c : cases) {
    for (const int holdMs : {kShortHoldMs, kLongHoldMs}) {
      SCOPED_TRACE(std::string(c.name) + (holdMs == kShortHoldMs ? ", short hold" : ", long hold"));
      TempDir dir;
      const std::string path = dir.File(c.file);
      const StaHandle made = StaCreateFile(2, 3, path.c_str());
      ASSERT_NE(made, 0);
      ASSERT_EQ(StaCloseFile(made), 0);
      Holder holder(path, c.share, holdMs);
      ASSERT_TRUE(holder.Holding());
      const Outcome outcome = c.call(path);
      if (holdMs == kShortHoldMs) {
        EXPECT_EQ(outcome.status, 0) << outcome.detail;
      } else {
        EXPECT_EQ(outcome.status, static_cast<StaStatus>(StaError::kLocked)) << outcome.detail;
        EXPECT_NE(outcome.detail.find(c.file), std::string::npos) << outcome.detail;
      }
    }
  }
}

// The same at the calls themselves: Windows refuses removing or replacing a file that another
// program has open without sharing its removal, as "access denied"; that is a hold too.
TEST(SystemCallsWindowsTest, RemovingOrReplacingAFileAnotherProgramHasOpenIsAHoldNotADenial) {
  const struct {
    const char* name;
    int (*call)(const std::string& path, const std::string& other);
  } cases[] = {
      {"Remove", [](const std::string& path, const std::string&) { return statfile::RemoveFile(path); }},
      {"Replace", [](const std::string& path,
                     const std::string& other) { return statfile::RenameReplacing(other, path); }},
  };
  for (const auto& c : cases) {
    for (const int holdMs : {kShortHoldMs, kLongHoldMs}) {
      SCOPED_TRACE(std::string(c.name) + (holdMs == kShortHoldMs ? ", short hold" : ", long hold"));
      TempDir dir;
      const std::string path = dir.MakeFile("adat.csv", "a;b\n");
      const std::string other = dir.MakeFile("uj.csv", "c;d\n");
      Holder holder(path, "rw", holdMs);
      ASSERT_TRUE(holder.Holding());
      errno = 0;
      const int result = c.call(path, other);
      if (holdMs == kShortHoldMs) {
        EXPECT_EQ(result, 0) << std::strerror(errno);
      } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EBUSY) << std::strerror(errno);
      }
    }
  }
}

// A series run opens its design for writing, simulates every run, and then puts the design with
// its results in the old one's place. A design that another program holds open as a spreadsheet
// does (for writing, sharing no removal) could not be replaced at that end, so the open already
// refuses it, naming the file; one held only a moment is waited for and the run is written.
TEST(SystemCallsWindowsTest, ADesignThatCouldNotBeReplacedIsRefusedAtOpenNotAfterTheRun) {
  const struct {
    const char* name;
    const char* file;
    const char* share;  // what the other program shares
  } cases[] = {
      {"CsvSharingOnlyReading", "terv.csv", "r"},  // as Excel holds a file it has open
      {"CsvSharingAllButRemoval", "terv.csv", "rw"},
      {"WorkbookSharingOnlyReading", "terv.xlsx", "r"},
  };
  for (const auto& c : cases) {
    for (const int holdMs : {kShortHoldMs, kLongHoldMs}) {
      SCOPED_TRACE(std::string(c.name) + (holdMs == kShortHoldMs ? ", short hold" : ", long hold"));
      TempDir dir;
      const std::string path = dir.File(c.file);
      const StaHandle made = StaCreateFile(3, 4, path.c_str());
      ASSERT_NE(made, 0);
      ASSERT_EQ(StaBeginChange(made), 0);
      for (std::int16_t v = 1; v <= 3; ++v) {
        for (std::int32_t i = 1; i <= 4; ++i) ASSERT_EQ(StaSetData(made, v, i, i + v), 0);
      }
      ASSERT_EQ(StaCommitChange(made), 0);
      ASSERT_EQ(StaCloseFile(made), 0);
      Holder holder(path, c.share, holdMs);
      ASSERT_TRUE(holder.Holding());
      const StaHandle design = StaOpenFile(path.c_str(), ',');  // as the series run opens it
      if (holdMs == kLongHoldMs) {
        std::string detail;
        const StaStatus refused = design == 0 ? StaLastOpenError(&detail) : StaStatus{0};
        if (design != 0) StaCloseFile(design);
        EXPECT_EQ(design, 0) << "opened, to fail only when the run is written";
        EXPECT_EQ(refused, static_cast<StaStatus>(StaError::kLocked)) << detail;
        EXPECT_NE(detail.find(c.file), std::string::npos) << detail;
        continue;
      }
      ASSERT_NE(design, 0) << StaLastOpenError();
      ASSERT_EQ(StaBeginChange(design), 0);
      ASSERT_EQ(StaAddVars(design, 3, 1), 0);
      for (std::int32_t i = 1; i <= 4; ++i) ASSERT_EQ(StaSetData(design, 4, i, i * 0.5), 0);
      EXPECT_EQ(StaCommitChange(design), 0);
      EXPECT_EQ(StaCloseFile(design), 0);
    }
  }
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Hidden(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// On Windows a leading dot hides nothing: a file another program creates so is shown. Wine hides
// such names itself unless its prefix says otherwise, and then the checks below would pass
// without the library's attribute.
void ExpectDotNamesShown(const TempDir& dir) {
  const std::string plain = dir.File(".sajat");
  const HANDLE file = CreateFileW(Widen(plain).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  ASSERT_FALSE(Hidden(plain))
      << "this system hides dot names itself (wine: ShowDotFiles, scripts/windows-test.sh)";
}

// Each way a temporary takes a data file's place: the temporary is hidden while it is written,
// and the file it becomes is shown, unless the user had hidden the file it replaces.
TEST(SystemCallsWindowsTest, ATemporaryIsHiddenAndTheFileItBecomesIsShown) {
  enum class Before { kNothing, kShownFile, kHiddenFile };  // at the path
  const struct {
    const char* name;
    Before before;
    statfile::CommitRule (*rule)(const std::string& path);
  } cases[] = {
      {"NewFile", Before::kNothing, [](const std::string&) { return statfile::CommitRule::IfAbsent(); }},
      {"OverTheFileRead", Before::kShownFile,
       [](const std::string& path) {
         statfile::FileIdentity read;
         statfile::IdentityOfPath(path, read, nullptr);
         return statfile::CommitRule::Over(read);
       }},
      {"OverAnything", Before::kShownFile, [](const std::string&) { return statfile::CommitRule{}; }},
      {"OverAHiddenFileRead", Before::kHiddenFile,
       [](const std::string& path) {
         statfile::FileIdentity read;
         statfile::IdentityOfPath(path, read, nullptr);
         return statfile::CommitRule::Over(read);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ExpectDotNamesShown(dir);
    const std::string path = dir.File("adat.csv");
    if (c.before != Before::kNothing) dir.MakeFile("Adatok/adat.csv", "a;b\n");
    if (c.before == Before::kHiddenFile) {
      ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    const statfile::CommitRule rule = c.rule(path);
    statfile::AtomicFile file;
    std::string detail;
    ASSERT_EQ(file.Begin(path, &detail), StaError::kOk) << detail;
    ASSERT_EQ(file.Write("c;d\n", &detail), StaError::kOk) << detail;
    EXPECT_TRUE(Hidden(file.TemporaryPath())) << file.TemporaryPath();
    ASSERT_EQ(file.Commit(&detail, nullptr, rule), StaError::kOk) << detail;
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(Hidden(path), c.before == Before::kHiddenFile);
    EXPECT_TRUE(statfile::TemporariesOf(path).empty());
  }
}

// The same through the library's own calls, with the lock file beside a file open for writing.
TEST(SystemCallsWindowsTest, LockFilesAndTemporariesBesideAnOpenFileAreHiddenAndTheFileIsNot) {
  enum class Before { kNothing, kDataFile, kTextFile };  // at the path
  const struct {
    const char* name;
    const char* file;
    Before before;
    bool create;     // StaCreateFile, else StaOpenFile
    bool lockFile;   // a lock file beside it while it is open
    bool temporary;  // built in a temporary (with the engine's journal) until it is closed
  } cases[] = {
      {"NewOwnFile", "adat.sta", Before::kNothing, true, true, true},
      {"OwnFileCreatedOverAnotherProgramsFile", "adat.sta", Before::kTextFile, true, false, true},
      {"NewCsv", "adat.csv", Before::kNothing, true, true, false},
      {"CsvOpenedForWriting", "adat.csv", Before::kDataFile, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ExpectDotNamesShown(dir);
    const std::string path = dir.File(c.file);
    if (c.before == Before::kTextFile) dir.MakeFile(std::string("Adatok/") + c.file, "not a data file");
    if (c.before == Before::kDataFile) {
      const StaHandle made = StaCreateFile(2, 3, path.c_str());
      ASSERT_NE(made, 0);
      ASSERT_EQ(StaCloseFile(made), 0);
    }
    const StaHandle handle = c.create ? StaCreateFile(2, 3, path.c_str()) : StaOpenFile(path.c_str());
    ASSERT_NE(handle, 0);
    const std::string lockFile = statfile::LockFilePathFor(path);
    EXPECT_EQ(Exists(lockFile), c.lockFile);
    if (c.lockFile) {
      EXPECT_TRUE(Hidden(lockFile));
    }
    const std::vector<std::string> temporaries = statfile::TemporariesOf(path);
    EXPECT_EQ(temporaries.empty(), !c.temporary);
    for (const std::string& temporary : temporaries) EXPECT_TRUE(Hidden(temporary)) << temporary;
    ASSERT_EQ(StaCloseFile(handle), 0);
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(Hidden(path));
    EXPECT_FALSE(Exists(lockFile));
    EXPECT_TRUE(statfile::TemporariesOf(path).empty());
  }
}

}  // namespace
}  // namespace meresszim
