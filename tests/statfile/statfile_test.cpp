// Tests of the data-file library through its public functions. The engine's own library
// (sqlite3) looks at what reached the disk and damages files; second processes are forked to
// race for files, to touch them from outside and to be killed in the middle of their work. Windows
// has no fork, signals or file-size limits: those tests are POSIX systems' alone, and say why.
#include "statfile/statfile.h"
#include "statfile/statfile_extras.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf8_path.h"
#include "statfile/data_file.h"
#include "statfile/file_hold.h"
#include "statfile/system_calls.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Cells = std::vector<std::vector<double>>;  // [case][variable]

// Expected tables write a missing cell as M. Where M is a NaN, ExpectCells matches it against any
// NaN read back, since a NaN never equals anything, itself included.
constexpr double M = kStaMissing;

// Library calls return a status number, and this turns an expected error into one. Tests compare
// success both with 0 and with Status(StaError::kOk), as kEdits does, so the two are taken to be
// the same value.
StaStatus Status(StaError error) { return static_cast<StaStatus>(error); }

// A path as the library takes it: UTF-8 text, which std::filesystem's paths are not on Windows.
std::string U8(const fs::path& path) { return meresszim::Utf8Of(path); }

// Creates a file of names.size() variables and cells.size() cases, then names and fills it in one
// change and commits it. The data is on disk while the handle stays open for the caller. Variables
// and cases are numbered from 1. A row shorter than the names leaves the rest of its cells as
// creation made them. A refused create gives handle 0 and the expectations below fail, so callers
// check the handle.
StaHandle CreateWith(const fs::path& path, const std::vector<std::string>& names, const Cells& cells) {
  const StaHandle handle =
      StaCreateFile(std::int16_t(names.size()), std::int32_t(cells.size()), U8(path).c_str());
  // The begin and commit pair makes the whole setup one commit, not one per call.
  EXPECT_EQ(StaBeginChange(handle), 0);
  for (std::size_t v = 0; v < names.size(); ++v) {
    EXPECT_EQ(StaSetVarName(handle, std::int16_t(v + 1), names[v].c_str()), 0);
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    for (std::size_t v = 0; v < cells[c].size(); ++v) {
      EXPECT_EQ(StaSetData(handle, std::int16_t(v + 1), std::int32_t(c + 1), cells[c][v]), 0);
    }
  }
  EXPECT_EQ(StaCommitChange(handle), 0);
  return handle;
}

// Reads every cell through the handle in [case][variable] order, asking for the variable count
// again for each case.
Cells ReadCells(StaHandle handle) {
  // A refused handle reports -1 cases. Clamping to 0 gives an empty table instead of -1 turned
  // into a huge size.
  Cells cells(std::size_t(std::max(0, StaGetNCases(handle))));
  for (std::size_t c = 0; c < cells.size(); ++c) {
    for (std::int16_t v = 1; v <= StaGetNVars(handle); ++v) {
      double value = 0;
      EXPECT_EQ(StaGetData(handle, v, std::int32_t(c + 1), &value), 0);
      cells[c].push_back(value);
    }
  }
  return cells;
}

// Shapes are asserted before values, so a short row stops the comparison instead of reading past
// its end. Messages number cases and variables from 1, as the library does.
void ExpectCells(const Cells& actual, const Cells& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t c = 0; c < expected.size(); ++c) {
    ASSERT_EQ(actual[c].size(), expected[c].size()) << "case " << c + 1;
    for (std::size_t v = 0; v < expected[c].size(); ++v) {
      // A NaN expectation is checked with isnan because NaN compares unequal to everything.
      // Infinities and ordinary numbers must match exactly.
      if (std::isnan(expected[c][v])) {
        EXPECT_TRUE(std::isnan(actual[c][v])) << "case " << c + 1 << ", variable " << v + 1;
      } else {
        EXPECT_EQ(actual[c][v], expected[c][v]) << "case " << c + 1 << ", variable " << v + 1;
      }
    }
  }
}

// Opens the file again through the library, reads it whole and closes it. A second open of a file
// that a handle of this process holds is refused with kLocked, so callers close their handle
// first.
Cells CellsOnDisk(const fs::path& path) {
  const StaHandle handle = StaOpenFile(U8(path).c_str());
  EXPECT_NE(handle, 0) << path;
  Cells cells = ReadCells(handle);
  StaCloseFile(handle);
  return cells;
}

// The file as the engine sees it, without our library: runs `sql` and collects the first column.
std::vector<std::string> Sql(const fs::path& path, const std::string& sql) {
  // The connection is opened and closed on each call. Each call therefore sees only what earlier
  // writers committed, and what it changes is written when it returns. sqlite3_exec runs every
  // statement of `sql` in turn, and the rows of all of them go into one vector.
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  EXPECT_EQ(sqlite3_open(U8(path).c_str(), &db), SQLITE_OK);
  // A lambda without captures converts to the plain function pointer that sqlite3_exec takes, and
  // `out` carries the vector. A NULL first column becomes the text "NULL". Returning 0 lets the
  // rows keep coming.
  const auto collect = [](void* out, int, char** values, char**) {
    static_cast<std::vector<std::string>*>(out)->push_back(values[0] != nullptr ? values[0] : "NULL");
    return 0;
  };
  char* error = nullptr;
  // On failure the engine's message and the statement are printed. sqlite3_free also accepts a
  // null pointer, so it runs in either case.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK) << (error ? error : "") << sql;
  sqlite3_free(error);
  sqlite3_close(db);
  return rows;
}

// The names come straight from the table in position order. They show the whole stored name even
// where StaGetVarName cuts it to fit its buffer.
std::vector<std::string> NamesOnDisk(const fs::path& path) {
  return Sql(path, "SELECT name FROM variable ORDER BY position");
}

// The reason of the last refused open or create, without the detail text that StaLastOpenError can
// also fill in.
StaError LastOpenError() { return static_cast<StaError>(StaLastOpenError()); }

// Binary mode keeps "\n" as one byte on every system, and trunc drops whatever the file held
// before.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Fixture that gives each test its own temporary folder, so tests can reuse file names freely.
class StatfileTest : public testing::Test {
 protected:
  // The name goes from UTF-8 to a native path, so accented names reach the disk the same way on
  // Windows as elsewhere.
  fs::path Path(const std::string& name) const {
    return fs::path(dir_.Path()) / meresszim::PathFromUtf8(name);
  }
  // Lists the folder so tests can check that no journal, log, lock or temporary file stays beside
  // theirs. An entry named Adatok is left out. Entry order is not fixed, so callers compare
  // against a single file, a count or a set.
  std::vector<fs::path> FilesInFolder() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      if (entry.path().filename() != "Adatok") files.push_back(entry.path());
    }
    return files;
  }

 private:
  meresszim::TempDir dir_;
};

#ifndef _WIN32
// Runs `body` in a forked process and returns its exit status (-1 if it did not exit).
int InChildProcess(const std::function<int()>& body) {
  // fork copies the whole test process, open library handles included. The parent waits for the
  // child before it returns.
  const pid_t pid = ::fork();
  // _exit ends the child without running exit handlers, so the child's copy of the test framework
  // neither reports nor cleans up. Only the low 8 bits of body's value reach the parent.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal, as when it raises SIGKILL, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// --- Round trips: one edit of a small file, checked while open and after reopening ---

const std::vector<std::string> kStartNames = {"A", "B"};
// Every cell differs, so any shift of cases or variables shows up in the comparison.
const Cells kStartCells = {{1, 2}, {3, 4}, {5, 6}};

// One entry of the round-trip table. apply runs library calls on an open handle and returns the
// last status. names and cells describe the file after the edit, both through the handle and after
// reopening. Refused edits list the starting contents, because a refused call must change nothing.
struct Edit {
  const char* name;
  std::function<StaStatus(StaHandle)> apply;
  StaError expected;
  std::vector<std::string> names;  // after the edit
  Cells cells;
};

// Exactly the longest name accepted; NameTooLong adds one byte to go over it.
const std::string kLongName(kStaMaxNameBytes, 'N');

// Insert calls take the position after which new members go. StaAddVars(h, 2, 1) appends after
// variable 2, and position 0 puts new members in front. New variables are named VAR and their
// position, e.g. VAR3. StaDeleteCases(h, first, last) removes an inclusive range; first after
// last, or a number outside 1..count, gives kBadCase. A count of 0, or one that would pass the
// limit, gives kBadCount: 2 + (kStaMaxVars - 1) variables or 3 + (kStaMaxCases - 2) cases is one
// over.
const Edit kEdits[] = {
    {"SetCell",
     [](StaHandle h) { return StaSetData(h, 2, 3, 7.5); },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {3, 4}, {5, 7.5}}},
    {"SetInfinity",
     [](StaHandle h) { return StaSetData(h, 1, 1, -HUGE_VAL); },
     StaError::kOk,
     kStartNames,
     {{-HUGE_VAL, 2}, {3, 4}, {5, 6}}},
    {"AnyNaNIsMissing",
     [](StaHandle h) { return StaSetData(h, 1, 2, -std::bit_cast<double>(0x7FF0'0000'0000'0123ULL)); },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {M, 4}, {5, 6}}},
    {"SetVariableZero", [](StaHandle h) { return StaSetData(h, 0, 1, 9); }, StaError::kBadVariable,
     kStartNames, kStartCells},
    {"SetVariablePastLast", [](StaHandle h) { return StaSetData(h, 3, 1, 9); }, StaError::kBadVariable,
     kStartNames, kStartCells},
    {"SetCaseZero", [](StaHandle h) { return StaSetData(h, 1, 0, 9); }, StaError::kBadCase, kStartNames,
     kStartCells},
    {"SetCasePastLast", [](StaHandle h) { return StaSetData(h, 1, 4, 9); }, StaError::kBadCase, kStartNames,
     kStartCells},
    {"AppendVariable",
     [](StaHandle h) { return StaAddVars(h, 2, 1); },
     StaError::kOk,
     {"A", "B", "VAR3"},
     {{1, 2, M}, {3, 4, M}, {5, 6, M}}},
    {"InsertVariablesInFront",
     [](StaHandle h) { return StaAddVars(h, 0, 2); },
     StaError::kOk,
     {"VAR1", "VAR2", "A", "B"},
     {{M, M, 1, 2}, {M, M, 3, 4}, {M, M, 5, 6}}},
    {"InsertVariableInMiddle",
     [](StaHandle h) { return StaAddVars(h, 1, 1); },
     StaError::kOk,
     {"A", "VAR2", "B"},
     {{1, M, 2}, {3, M, 4}, {5, M, 6}}},
    {"VariablePositionPastLast", [](StaHandle h) { return StaAddVars(h, 3, 1); }, StaError::kBadVariable,
     kStartNames, kStartCells},
    {"NoVariablesAdded", [](StaHandle h) { return StaAddVars(h, 2, 0); }, StaError::kBadCount, kStartNames,
     kStartCells},
    {"MoreVariablesThanTheLimit", [](StaHandle h) { return StaAddVars(h, 2, kStaMaxVars - 1); },
     StaError::kBadCount, kStartNames, kStartCells},
    {"AppendCases",
     [](StaHandle h) { return StaAddCases(h, 3, 2); },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {3, 4}, {5, 6}, {M, M}, {M, M}}},
    {"InsertCaseInFront",
     [](StaHandle h) { return StaAddCases(h, 0, 1); },
     StaError::kOk,
     kStartNames,
     {{M, M}, {1, 2}, {3, 4}, {5, 6}}},
    {"InsertCasesInMiddle",
     [](StaHandle h) { return StaAddCases(h, 1, 2); },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {M, M}, {M, M}, {3, 4}, {5, 6}}},
    {"CasePositionPastLast", [](StaHandle h) { return StaAddCases(h, 4, 1); }, StaError::kBadCase,
     kStartNames, kStartCells},
    {"NegativeCasePosition", [](StaHandle h) { return StaAddCases(h, -1, 1); }, StaError::kBadCase,
     kStartNames, kStartCells},
    {"NoCasesAdded", [](StaHandle h) { return StaAddCases(h, 3, 0); }, StaError::kBadCount, kStartNames,
     kStartCells},
    {"MoreCasesThanTheLimit", [](StaHandle h) { return StaAddCases(h, 3, kStaMaxCases - 2); },
     StaError::kBadCount, kStartNames, kStartCells},
    {"DeleteLastCase",
     [](StaHandle h) { return StaDeleteCases(h, 3, 3); },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {3, 4}}},
    {"DeleteMiddleCase",
     [](StaHandle h) { return StaDeleteCases(h, 2, 2); },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {5, 6}}},
    {"DeleteFirstTwoCases",
     [](StaHandle h) { return StaDeleteCases(h, 1, 2); },
     StaError::kOk,
     kStartNames,
     {{5, 6}}},
    {"DeleteEveryCase", [](StaHandle h) { return StaDeleteCases(h, 1, 3); }, StaError::kOk, kStartNames, {}},
    {"DeleteLastThenAppend",
     [](StaHandle h) {
       // The delete's status is not checked. Deleting cases 2 to 3 leaves one case, and adding one
       // after case 1 appends it, which gives {1, 2} and then a missing case.
       StaDeleteCases(h, 2, 3);
       return StaAddCases(h, 1, 1);
     },
     StaError::kOk,
     kStartNames,
     {{1, 2}, {M, M}}},
    {"DeleteFirstAfterLast", [](StaHandle h) { return StaDeleteCases(h, 3, 2); }, StaError::kBadCase,
     kStartNames, kStartCells},
    {"DeletePastLastCase", [](StaHandle h) { return StaDeleteCases(h, 3, 4); }, StaError::kBadCase,
     kStartNames, kStartCells},
    {"DeleteCaseZero", [](StaHandle h) { return StaDeleteCases(h, 0, 1); }, StaError::kBadCase, kStartNames,
     kStartCells},
    {"Rename",
     [](StaHandle h) { return StaSetVarName(h, 2, "EREDMENY"); },
     StaError::kOk,
     {"A", "EREDMENY"},
     kStartCells},
    {"LongUtf8NameStoredWhole",
     [](StaHandle h) { return StaSetVarName(h, 1, "HŐMÉRSÉKLET1"); },
     StaError::kOk,
     {"HŐMÉRSÉKLET1", "B"},
     kStartCells},
    {"LongestName",
     [](StaHandle h) { return StaSetVarName(h, 1, kLongName.c_str()); },
     StaError::kOk,
     {kLongName, "B"},
     kStartCells},
    {"EmptyName", [](StaHandle h) { return StaSetVarName(h, 2, ""); }, StaError::kOk, {"A", ""}, kStartCells},
    {"RenamesOutgrowTheNamesRegion",
     [](StaHandle h) {
       // For i = 0..3 this sets variable 1 to 200 'a's, variable 2 to 201 'b's, variable 1 to 202
       // 'c's and variable 2 to 203 'd's. The last rename of variable 1 to X1 leaves variable 2
       // holding the 203 'd's.
       for (int i = 0; i < 4; ++i) StaSetVarName(h, 1 + i % 2, std::string(200 + i, char('a' + i)).c_str());
       return StaSetVarName(h, 1, "X1");
     },
     StaError::kOk,
     {"X1", std::string(203, 'd')},
     kStartCells},
    {"NameTooLong", [](StaHandle h) { return StaSetVarName(h, 1, (kLongName + "N").c_str()); },
     StaError::kBadName, kStartNames, kStartCells},
    {"NameNotUtf8", [](StaHandle h) { return StaSetVarName(h, 1, "X\xC3"); }, StaError::kBadName, kStartNames,
     kStartCells},
    {"NameOverlongUtf8", [](StaHandle h) { return StaSetVarName(h, 1, "\xC0\xAF"); }, StaError::kBadName,
     kStartNames, kStartCells},
    {"NameOfVariablePastLast", [](StaHandle h) { return StaSetVarName(h, 3, "C"); }, StaError::kBadVariable,
     kStartNames, kStartCells},
    {"NullName", [](StaHandle h) { return StaSetVarName(h, 1, nullptr); }, StaError::kBadArgument,
     kStartNames, kStartCells},
    {"NullValue", [](StaHandle h) { return StaGetData(h, 1, 1, nullptr); }, StaError::kBadArgument,
     kStartNames, kStartCells},
};

// Runs every kEdits entry on a new two-variable, three-case file.
class RoundTripTest : public StatfileTest, public testing::WithParamInterface<Edit> {};

TEST_P(RoundTripTest, EditIsKeptOpenAndAfterReopening) {
  const Edit& edit = GetParam();
  // The edit runs outside any StaBeginChange, so each call stands alone and must reach the file by
  // the close at the latest.
  const fs::path path = Path("edit.sta");
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  ASSERT_NE(handle, 0);

  EXPECT_EQ(edit.apply(handle), Status(edit.expected));
  ExpectCells(ReadCells(handle), edit.cells);
  ASSERT_EQ(StaCloseFile(handle), 0);
  // The folder must hold only the one path, so the close removed every journal, log or lock file.
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path}) << "nothing is left beside the file";

  EXPECT_EQ(NamesOnDisk(path), edit.names);
  ExpectCells(CellsOnDisk(path), edit.cells);
}

// Each case takes its entry's name, which gtest allows only as letters, digits and underscores;
// the names in kEdits keep to that.
INSTANTIATE_TEST_SUITE_P(Edits, RoundTripTest, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<Edit>& info) { return info.param.name; });

// Starts with one case and grows the file one case at a time. Case c is filled and then an empty
// case is added after it, so the last case is always empty.
TEST_F(StatfileTest, CasesAcrossManyBlocksSurviveEditsAndReopening) {
  const fs::path path = Path("grow.sta");
  const StaHandle handle = StaCreateFile(3, 1, U8(path).c_str());
  ASSERT_NE(handle, 0);
  constexpr int kCases = 10000;  // more than two blocks of cases
  ASSERT_EQ(StaBeginChange(handle), 0);
  for (int c = 1; c <= kCases; ++c) {
    for (std::int16_t v = 1; v <= 3; ++v) ASSERT_EQ(StaSetData(handle, v, c, c * 10.0 + v), 0);
    ASSERT_EQ(StaAddCases(handle, c, 1), 0);
    // With 10000 cases this commits after cases 3000, 6000 and 9000, and once more after the loop.
    if (c % 3000 == 0) {  // commits that end inside a block
      ASSERT_EQ(StaCommitChange(handle), 0);
      ASSERT_EQ(StaBeginChange(handle), 0);
    }
  }
  ASSERT_EQ(StaCommitChange(handle), 0);
  // The loop leaves 10001 cases, the last one empty. Removing it and then case 5000 leaves 9999
  // cases.
  ASSERT_EQ(StaDeleteCases(handle, kCases + 1, kCases + 1), 0);
  ASSERT_EQ(StaDeleteCases(handle, 5000, 5000), 0);  // shifts the later blocks
  ASSERT_EQ(StaCloseFile(handle), 0);

  const StaHandle reopened = StaOpenFile(U8(path).c_str());
  ASSERT_EQ(StaGetNCases(reopened), kCases - 1);
  for (int c = 1; c < kCases; ++c) {
    // Cases from 5000 on have moved down by one. Case 5000 now holds original case 5001, so its
    // variable 2 reads 50012.
    const int original = c < 5000 ? c : c + 1;
    for (std::int16_t v = 1; v <= 3; ++v) {
      double value = 0;
      StaGetData(reopened, v, c, &value);
      ASSERT_EQ(value, original * 10.0 + v) << "case " << c << ", variable " << v;
    }
  }
  StaCloseFile(reopened);
}

// Both the cell set from a NaN and the case appended after it are missing. The query shows the
// block's two 8-byte values stored as the same bytes, so a NaN that comes in is not stored as
// passed.
TEST_F(StatfileTest, MissingCellsAreStoredAsTheDocumentedNaN) {
  const fs::path path = Path("missing.sta");
  const StaHandle handle = StaCreateFile(1, 1, U8(path).c_str());
  // Negation flips only the sign bit, so the value passed is still a NaN.
  StaSetData(handle, 1, 1, -std::bit_cast<double>(0x7FF0'0000'0000'0001ULL));  // a signalling NaN
  StaAddCases(handle, 1, 1);
  StaCloseFile(handle);
  EXPECT_EQ(Sql(path, "SELECT hex(data) FROM chunk"),
            std::vector<std::string>{"000000000000F87F000000000000F87F"});
  // After the close the file's header fields are read back: its application id, and a journal mode
  // of delete, so the closed file is not left in write-ahead-log mode.
  EXPECT_EQ(Sql(path, "PRAGMA application_id"), std::vector<std::string>{"1297303885"});
  EXPECT_EQ(Sql(path, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

// --- Changes: all or nothing ---

TEST_F(StatfileTest, ChangeReachesTheFileOnlyAtItsCommit) {
  const fs::path path = Path("change.sta");
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  ASSERT_EQ(StaBeginChange(handle), 0);
  // A second begin while a change is open is refused, and the open change goes on. The commit
  // below still carries all three calls.
  EXPECT_EQ(StaBeginChange(handle), Status(StaError::kBadArgument)) << "changes do not nest";
  ASSERT_EQ(StaAddVars(handle, 2, 1), 0);
  ASSERT_EQ(StaSetVarName(handle, 3, "EREDMENY"), 0);
  ASSERT_EQ(StaSetData(handle, 3, 1, 9.5), 0);
  ASSERT_EQ(StaCommitChange(handle), 0);
  // A commit with no change open is refused with the same error.
  EXPECT_EQ(StaCommitChange(handle), Status(StaError::kBadArgument));
  ASSERT_EQ(StaCloseFile(handle), 0);
  EXPECT_EQ(NamesOnDisk(path), (std::vector<std::string>{"A", "B", "EREDMENY"}));
  ExpectCells(CellsOnDisk(path), {{1, 2, 9.5}, {3, 4, M}, {5, 6, M}});
}

TEST_F(StatfileTest, AbandonedChangeRestoresTheCommittedContents) {
  const fs::path path = Path("change.sta");
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  // The lambda asserts inside itself. A failed ASSERT returns only from the lambda, not from the
  // test.
  const auto change = [&] {
    ASSERT_EQ(StaBeginChange(handle), 0);
    ASSERT_EQ(StaAddVars(handle, 0, 1), 0);
    ASSERT_EQ(StaSetData(handle, 2, 1, 99), 0);
    ASSERT_EQ(StaDeleteCases(handle, 2, 2), 0);
  };
  change();
  // The rollback restores the variable count and every cell the change touched, in memory, without
  // closing the file.
  ASSERT_EQ(StaRollbackChange(handle), 0);
  EXPECT_EQ(StaGetNVars(handle), 2);
  ExpectCells(ReadCells(handle), kStartCells);
  // The same change again, this time ended by the close instead of a rollback.
  change();
  ASSERT_EQ(StaCloseFile(handle), 0) << "closing abandons an unfinished change";
  EXPECT_EQ(NamesOnDisk(path), kStartNames);
  ExpectCells(CellsOnDisk(path), kStartCells);
}

// --- Opening damaged and foreign files ---

struct Damage {
  const char* name;
  std::function<void(const fs::path&)> apply;
  StaError expected;
  // An empty text is found at offset 0 of any detail, so only entries that name a cause check the
  // detail.
  const char* cause = "";  // what the detail of the refusal says
};

// The statement text is copied into the returned function, which later runs it against the closed
// file.
std::function<void(const fs::path&)> Statements(std::string sql) {
  return [sql](const fs::path& path) { Sql(path, sql); };
}

// The CHECK keeps the table to one row, id 1. The label entries below put this statement before
// their insert.
const std::string kLabelTable = "CREATE TABLE label (id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT NOT NULL);";

// Each entry acts on a closed file of two variables and three cases made by CreateWith. Whole
// changes nothing and must open. hex(zeroblob(128)) gives 256 hex digits: its first 255 make a
// label that opens, and all 256 make one that is refused. Only TwoVariablesOfOneName gives a
// cause, which must appear in the detail. Its rename puts "a" beside "A", so names that differ
// only in letter case count as one.
const Damage kDamages[] = {
    {"Whole", [](const fs::path&) {}, StaError::kOk},
    {"EmptyFile", [](const fs::path& p) { WriteText(p, ""); }, StaError::kNotDataFile},
    {"CsvText", [](const fs::path& p) { WriteText(p, "X1,X2\n1,2\n"); }, StaError::kNotDataFile},
    {"HalfOfTheFile", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); },
     StaError::kCorrupt},
    {"ScribbledPages",  // everything after the engine's file header
     [](const fs::path& p) {
       // Opened for both reading and writing, so the file keeps its length and only its bytes
       // change.
       std::fstream file(p, std::ios::binary | std::ios::in | std::ios::out);
       file.seekp(100);
       file << std::string(fs::file_size(p) - 100, '\x5A');
     },
     StaError::kCorrupt},
    {"OtherApplication", Statements("PRAGMA application_id=7"), StaError::kNotDataFile},
    {"NewerVersion", Statements("PRAGMA user_version=2"), StaError::kUnsupportedVersion},
    {"NoTables", Statements("DROP TABLE chunk; DROP TABLE variable; DROP TABLE dataset"), StaError::kCorrupt},
    {"NoDatasetRow", Statements("DELETE FROM dataset"), StaError::kCorrupt},
    {"NegativeCaseCount", Statements("UPDATE dataset SET case_count=-1"), StaError::kCorrupt},
    {"MoreCasesThanStored", Statements("UPDATE dataset SET case_count=4"), StaError::kCorrupt},
    // Refused before room is made for two billion cases.
    {"MoreCasesThanTheFileHolds", Statements("UPDATE dataset SET case_count=2000000000"), StaError::kCorrupt},
    {"OtherBlockSize", Statements("UPDATE dataset SET chunk_cases=8"), StaError::kCorrupt},
    {"MissingBlock", Statements("DELETE FROM chunk WHERE variable=2"), StaError::kCorrupt},
    {"ShortBlock", Statements("UPDATE chunk SET data=substr(data, 1, 20) WHERE variable=1"),
     StaError::kCorrupt},
    {"BlockAsText", Statements("UPDATE chunk SET data='abc' WHERE variable=1"), StaError::kCorrupt},
    {"StrayBlock", Statements("INSERT INTO chunk SELECT variable, 1, data FROM chunk WHERE variable=1"),
     StaError::kCorrupt},
    {"BlockOfNoVariable", Statements("INSERT INTO chunk SELECT 99, 0, data FROM chunk WHERE variable=1"),
     StaError::kCorrupt},
    {"PositionGap", Statements("UPDATE variable SET position=3 WHERE position=2"), StaError::kCorrupt},
    {"NameNotUtf8", Statements("UPDATE variable SET name=CAST(x'58C3' AS TEXT) WHERE position=1"),
     StaError::kCorrupt},
    {"NameAsBytes", Statements("UPDATE variable SET name=x'4142' WHERE position=1"), StaError::kCorrupt},
    {"UnknownKind", Statements("UPDATE variable SET kind=7 WHERE position=1"), StaError::kCorrupt},
    {"TextBlockCut",
     Statements("UPDATE variable SET kind=1 WHERE position=1;"
                " UPDATE chunk SET data=x'0100000041010000004202000000' WHERE variable=1"),
     StaError::kCorrupt},
    // Only our tables are read: a trigger would run inside the next commit.
    {"TriggerOnBlocks",
     Statements("CREATE TRIGGER eat AFTER INSERT ON chunk BEGIN DELETE FROM chunk WHERE variable=1; END"),
     StaError::kUnsupportedContent},
    {"View", Statements("CREATE VIEW names AS SELECT name FROM variable"), StaError::kUnsupportedContent},
    {"OtherTable", Statements("CREATE TABLE notes (text TEXT)"), StaError::kUnsupportedContent},
    {"OtherIndex", Statements("CREATE INDEX by_name ON variable (name)"), StaError::kUnsupportedContent},
    {"TableOfAnotherShape",
     Statements("ALTER TABLE variable ADD COLUMN label TEXT DEFAULT 'x'"), StaError::kUnsupportedContent},
    // The label as the format has it: UTF-8 text of at most 255 bytes.
    {"LabelOf255Bytes", Statements(kLabelTable + "INSERT INTO label VALUES (1, substr(hex(zeroblob(128)), 1, 255))"),
     StaError::kOk},
    {"LabelOf256Bytes", Statements(kLabelTable + "INSERT INTO label VALUES (1, hex(zeroblob(128)))"),
     StaError::kCorrupt},
    {"LabelAsBytes", Statements(kLabelTable + "INSERT INTO label VALUES (1, x'4142')"), StaError::kCorrupt},
    {"LabelNotUtf8", Statements(kLabelTable + "INSERT INTO label VALUES (1, CAST(x'58C3' AS TEXT))"),
     StaError::kCorrupt},
    // Which of two variables a name means cannot be told; letter case does not tell them apart.
    {"TwoVariablesOfOneName", Statements("UPDATE variable SET name='a' WHERE position=2"),
     StaError::kUnsupportedContent, "two variables are named \"a\""},
};

// Runs every kDamages entry on its own new file.
class DamagedFileTest : public StatfileTest, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, OpensOnlyWhenWholeAndSaysWhy) {
  const fs::path path = Path("damaged.sta");
  // CreateWith's handle is closed at once, so the damage is done to a file that no handle holds.
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  GetParam().apply(path);

  const StaHandle handle = StaOpenFile(U8(path).c_str());
  std::string detail;
  // The detail is read right after the open, before any other open can replace it.
  EXPECT_EQ(static_cast<StaError>(StaLastOpenError(&detail)), GetParam().expected);
  EXPECT_NE(detail.find(GetParam().cause), std::string::npos) << detail;
  // A handle comes back exactly when the expected error is kOk, and such a file reads back with
  // its cells untouched.
  EXPECT_EQ(handle != 0, GetParam().expected == StaError::kOk);
  if (handle != 0) {
    ExpectCells(ReadCells(handle), kStartCells);
    StaCloseFile(handle);
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_F(StatfileTest, TextColumnsAreKeptButGiveNoNumbers) {
  const fs::path path = Path("text.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  // The library makes the file, and then it is changed from outside so that variable 1 becomes a
  // text variable with a block of text cells.
  Sql(path,
      "UPDATE variable SET kind=1 WHERE position=1;"
      " UPDATE chunk SET data=x'010000004100000000020000004243' WHERE variable=1");
  const StaHandle handle = StaOpenFile(U8(path).c_str());
  ASSERT_NE(handle, 0);
  double value = 42;
  // Reading or writing a number in a text variable is refused with kTextVariable, while adding a
  // case still works.
  EXPECT_EQ(StaGetData(handle, 1, 1, &value), Status(StaError::kTextVariable));
  EXPECT_EQ(StaSetData(handle, 1, 1, 1.0), Status(StaError::kTextVariable));
  ASSERT_EQ(StaAddCases(handle, 3, 1), 0);
  ASSERT_EQ(StaCloseFile(handle), 0);
  // After the close the block holds its earlier bytes followed by four zero bytes, so the text
  // cells already there are kept whole.
  EXPECT_EQ(Sql(path, "SELECT hex(data) FROM chunk WHERE variable=1"),
            std::vector<std::string>{"01000000410000000002000000424300000000"});
}

// Each path fails in its own way. A missing file or folder gives kNotFound, a folder gives
// kNotDataFile and an empty path gives kBadArgument.
TEST_F(StatfileTest, PathsThatAreNoDataFileGiveNoHandleAndSayWhy) {
  fs::create_directory(Path("folder.sta"));
  std::vector<std::pair<fs::path, StaError>> paths = {{Path("missing.sta"), StaError::kNotFound},
                                                      {Path("no folder/missing.sta"), StaError::kNotFound},
                                                      {Path("folder.sta"), StaError::kNotDataFile},
                                                      {fs::path(), StaError::kBadArgument}};
#ifndef _WIN32  // Windows has no FIFOs in its folders
  // Opening a FIFO for reading blocks until a writer comes. This case therefore also needs the
  // open to return kNotDataFile without waiting.
  ASSERT_EQ(::mkfifo(Path("fifo.sta").c_str(), 0600), 0);
  paths.emplace_back(Path("fifo.sta"), StaError::kNotDataFile);
#endif
  for (const auto& [path, expected] : paths) {
    EXPECT_EQ(StaOpenFile(U8(path).c_str()), 0) << path;
    EXPECT_EQ(LastOpenError(), expected) << path;
  }
  // A null path is refused by both open and create.
  EXPECT_EQ(StaOpenFile(nullptr), 0);
  EXPECT_EQ(StaCreateFile(1, 1, nullptr), 0);
  EXPECT_EQ(StaCreateFile(1, 1, U8(Path("no folder/new.sta")).c_str()), 0);
  EXPECT_EQ(LastOpenError(), StaError::kNotFound);
  // Creating over a folder is refused and leaves the folder as it was.
  EXPECT_EQ(StaCreateFile(1, 1, U8(Path("folder.sta")).c_str()), 0);
  EXPECT_TRUE(fs::is_directory(Path("folder.sta")));
}

// --- Handles ---

void ExpectHandleRefused(StaHandle handle) {
  // value and buffer are set beforehand so the checks below show whether a refused call wrote into
  // them. The name buffer must be emptied and value must stay 42.
  const StaStatus bad = Status(StaError::kBadHandle);
  double value = 42;
  std::array<char, kStaNameBufferSize> buffer;
  buffer.fill('#');
  EXPECT_EQ(StaGetNVars(handle), -1);
  EXPECT_EQ(StaGetNCases(handle), -1);
  EXPECT_EQ(StaAddVars(handle, 1, 1), bad);
  EXPECT_EQ(StaAddCases(handle, 1, 1), bad);
  EXPECT_EQ(StaDeleteCases(handle, 1, 1), bad);
  EXPECT_EQ(StaSetVarName(handle, 1, "X"), bad);
  EXPECT_EQ(StaGetVarName(handle, 1, buffer.data()), bad);
  EXPECT_EQ(buffer[0], '\0') << "a refused call leaves an empty name";
  EXPECT_EQ(StaGetData(handle, 1, 1, &value), bad);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(StaSetData(handle, 1, 1, 1.0), bad);
  EXPECT_EQ(StaCloseFile(handle), bad);
}

TEST_F(StatfileTest, ClosedAndUnknownHandlesAreRefusedAndHarmless) {
  const fs::path path = Path("a.sta");
  const StaHandle closed = CreateWith(path, kStartNames, kStartCells);
  ASSERT_EQ(StaCloseFile(closed), 0);
  const StaHandle open = StaOpenFile(U8(path).c_str());
  ASSERT_NE(open, 0);

  // Tries a closed handle, 0, -1, a large number, and the number one past the open handle. That
  // last one has not been given out yet, since handles only grow, as HandlesAreNeverReused checks.
  for (const StaHandle handle : {closed, StaHandle{0}, StaHandle{-1}, open + 1, StaHandle{kStaMaxCases}}) {
    SCOPED_TRACE(handle);
    ExpectHandleRefused(handle);
  }
  // None of the refused calls reached the file that `open` holds.
  ExpectCells(ReadCells(open), kStartCells);
  EXPECT_EQ(StaGetNVars(open), 2);
  EXPECT_EQ(StaCloseFile(open), 0);
}

TEST_F(StatfileTest, HandlesAreNeverReused) {
  const fs::path path = Path("a.sta");
  std::set<StaHandle> seen;
  StaHandle previous = 0;
  for (int i = 0; i < 5; ++i) {
    // The first round creates the file with no cases. Later rounds reopen it, each after the
    // previous handle was closed.
    const StaHandle handle = i == 0 ? StaCreateFile(1, 0, U8(path).c_str()) : StaOpenFile(U8(path).c_str());
    // Each handle is greater than the one before, which alone makes them all differ; the set
    // checks the same thing directly.
    ASSERT_GT(handle, previous);
    EXPECT_TRUE(seen.insert(handle).second);
    previous = handle;
    StaCloseFile(handle);
  }
}

// --- Variable names in the caller's 10-byte buffer ---

struct NameCut {
  // The test's own name, the name stored, and the part of it that StaGetVarName returns.
  const char* name;
  const char* stored;
  const char* delivered;
};

class VarNameBufferTest : public StatfileTest, public testing::WithParamInterface<NameCut> {};

TEST_P(VarNameBufferTest, WritesNoMoreThanNineBytesAndNul) {
  const fs::path path = Path("names.sta");
  const StaHandle handle = StaCreateFile(1, 0, U8(path).c_str());
  ASSERT_EQ(StaSetVarName(handle, 1, GetParam().stored), 0);

  // The buffer is larger than the library's and filled with one byte, so any write past the
  // returned name and its NUL shows.
  std::array<char, 16> buffer;
  buffer.fill('\x5A');
  ASSERT_EQ(StaGetVarName(handle, 1, buffer.data()), 0);
  const std::size_t length = std::strlen(GetParam().delivered);
  EXPECT_EQ(std::string(buffer.data()), GetParam().delivered);
  // Bytes after the terminator must keep the fill.
  for (std::size_t i = length + 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x5A') << "byte " << i;
  StaCloseFile(handle);
  // The file keeps the whole stored name; only the copy handed out is cut.
  EXPECT_EQ(NamesOnDisk(path), std::vector<std::string>{GetParam().stored});
}

// Names are cut to at most nine bytes without splitting a UTF-8 character. "HŐMÉRSÉKLET1" starts
// H, Ő(2), M, É(2), R, S for 8 bytes, and the next É would make 10, so "HŐMÉRS" comes back. Five
// two-byte Á make 10 bytes, so four come back. X and two four-byte characters are exactly 9. XY
// and two of them would be 10, so one is dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, VarNameBufferTest,
    testing::Values(NameCut{"X1", "X1", "X1"}, NameCut{"Eredmeny", "EREDMENY", "EREDMENY"},
                    NameCut{"NineBytes", "ABCDEFGHI", "ABCDEFGHI"},
                    NameCut{"TenBytes", "ABCDEFGHIJ", "ABCDEFGHI"},
                    NameCut{"Hungarian", "HŐMÉRSÉKLET1", "HŐMÉRS"},
                    NameCut{"TwoByteAtTheEdge", "ÁÁÁÁÁ", "ÁÁÁÁ"}, NameCut{"FourByteFits", "X😀😀", "X😀😀"},
                    NameCut{"FourByteAtTheEdge", "XY😀😀", "XY😀"}, NameCut{"Empty", "", ""}),
    [](const testing::TestParamInfo<NameCut>& info) { return info.param.name; });

TEST_F(StatfileTest, ShorterNameOverALongerOneEndsAtItsNul) {
  const StaHandle handle = StaCreateFile(2, 0, U8(Path("names.sta")).c_str());
  StaSetVarName(handle, 1, "HOSSZUNEV");
  StaSetVarName(handle, 2, "X2");
  std::array<char, kStaNameBufferSize> buffer{};
  StaGetVarName(handle, 1, buffer.data());
  // The short name goes into the buffer that held the long one. It must end at its own NUL, with
  // no tail of the first name after it.
  StaGetVarName(handle, 2, buffer.data());
  EXPECT_STREQ(buffer.data(), "X2");
  // A refused read of variable 3 leaves an empty name in the buffer; a null buffer gives
  // kBadArgument.
  EXPECT_EQ(StaGetVarName(handle, 3, buffer.data()), Status(StaError::kBadVariable));
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_EQ(StaGetVarName(handle, 1, nullptr), Status(StaError::kBadArgument));
  StaCloseFile(handle);
}

// --- Creating over an existing path ---

TEST_F(StatfileTest, CreateReplacesAnExistingFile) {
  // The name holds accents and a space, so the UTF-8 path goes through create, open and the
  // engine.
  const fs::path path = Path("mérés ő.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, {"A", "B", "C"}, {{1, 2, 3}})), 0);
  // Creating over the file gives two variables with default names and one missing case, and none
  // of the old three variables.
  const StaHandle handle = StaCreateFile(2, 1, U8(path).c_str());
  ASSERT_NE(handle, 0);
  ExpectCells(ReadCells(handle), {{M, M}});
  StaCloseFile(handle);
  EXPECT_EQ(NamesOnDisk(path), (std::vector<std::string>{"VAR1", "VAR2"}));

  // A text file, and beside it a temporary file in the library's naming. The create must replace
  // the first and remove the second, leaving only the two .sta files.
  WriteText(Path("text.sta"), "xxxxxxxxxx");
  WriteText(Path(".text.sta.q1W2e3.tmp"), "what a killed replacement left");
  EXPECT_EQ(StaCloseFile(StaCreateFile(1, 0, U8(Path("text.sta")).c_str())), 0);
  EXPECT_EQ(NamesOnDisk(Path("text.sta")), std::vector<std::string>{"VAR1"});
  EXPECT_EQ(FilesInFolder().size(), 2u) << "nothing is left beside the files";
}

TEST_F(StatfileTest, CreateWithBadCountsLeavesTheExistingFile) {
  const fs::path path = Path("keep.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  // Negative variable or case counts are refused before the existing file is touched.
  EXPECT_EQ(StaCreateFile(-1, 1, U8(path).c_str()), 0);
  EXPECT_EQ(StaCreateFile(1, -1, U8(path).c_str()), 0);
  EXPECT_EQ(NamesOnDisk(path), kStartNames);
}

TEST_F(StatfileTest, CreateThroughASymbolicLinkReplacesItsTarget) {
  ASSERT_EQ(StaCloseFile(CreateWith(Path("real.sta"), kStartNames, kStartCells)), 0);
  // The link target is relative, so it points at real.sta in the same folder.
  fs::create_symlink("real.sta", Path("link.sta"));
  EXPECT_EQ(StaCloseFile(StaCreateFile(1, 0, U8(Path("link.sta")).c_str())), 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.sta")));
  // The link stays a link, and the file it points to has the new contents.
  EXPECT_EQ(NamesOnDisk(Path("real.sta")), std::vector<std::string>{"VAR1"});
}

#ifndef _WIN32  // kills the creator with SIGKILL in a forked process
// A created file and the calls up to its first commit are one change: a process killed before
// it leaves the old file, another program's file, or for a new path no file.
TEST_F(StatfileTest, CreationKilledBeforeItsFirstCommitLeavesNoNewData) {
  // Three paths are set up before any kill: a file of the library's, a text file of another
  // program, and a name with no file.
  ASSERT_EQ(StaCloseFile(CreateWith(Path("old.sta"), kStartNames, kStartCells)), 0);
  WriteText(Path("foreign.sta"), "not a database");
  for (const std::string name : {"old.sta", "new.sta", "foreign.sta"}) {
    SCOPED_TRACE(name);
    const fs::path path = Path(name);
    // The child reports through the pipe only after it has created the file, begun a change and
    // renamed a variable. The kill therefore comes after those calls and before any commit.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const StaHandle handle = StaCreateFile(2, 1, U8(path).c_str());
      StaBeginChange(handle);
      StaSetVarName(handle, 1, "X1");
      // 'n' marks a refused create, which makes the expectation below fail.
      const char byte = handle != 0 ? 'y' : 'n';
      (void)::write(ready[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    // read blocks until the child has written, which puts the kill after the child's calls.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // After the kill the old file reads as before. The foreign file keeps its bytes and is still
    // no data file, and the new path has no file at all.
    const StaHandle handle = StaOpenFile(U8(path).c_str());
    if (name == "old.sta") {
      ASSERT_NE(handle, 0);
      ExpectCells(ReadCells(handle), kStartCells);
      EXPECT_EQ(StaCloseFile(handle), 0);
    } else if (name == "foreign.sta") {
      EXPECT_EQ(handle, 0);
      EXPECT_EQ(meresszim::FileBytes(U8(path)), "not a database");
    } else {
      EXPECT_EQ(handle, 0);
      EXPECT_EQ(LastOpenError(), StaError::kNotFound) << "a new path stays free";
      EXPECT_FALSE(fs::exists(path));
    }
  }
  // The next creation finds and removes what the killed ones left.
  ASSERT_EQ(StaCloseFile(StaCreateFile(1, 1, U8(Path("new.sta")).c_str())), 0);
  ASSERT_EQ(StaCloseFile(StaCreateFile(1, 1, U8(Path("foreign.sta")).c_str())), 0);
  std::set<std::string> names;
  for (const fs::path& file : FilesInFolder()) names.insert(file.filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"foreign.sta", "new.sta", "old.sta"}));
}
#endif

#ifndef _WIN32  // kills the creator with SIGKILL in a forked process
// A creator killed just after it put its new file in place leaves the lock file that held the
// path; the next reader or writer of the file removes it.
TEST_F(StatfileTest, TheLockFileOfACreatorKilledAfterItsFirstCommitIsRemovedAtTheNextOpen) {
  const fs::path path = Path("eredmeny.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  // The file that holds the path. The child leaves it behind by dying while it holds the path.
  const std::string lock = meresszim::statfile::LockFilePathFor(U8(path));
  // The child takes the hold and kills itself, so the result is -1; a return of 1 means the hold
  // was not taken.
  ASSERT_EQ(InChildProcess([&] {
              meresszim::statfile::FileHold hold;
              if (hold.Acquire(U8(path), nullptr) != StaError::kOk) return 1;
              ::raise(SIGKILL);
              return 1;
            }),
            -1);
  // After a read-only open through DataFile and the release of the reader, only the data file is
  // left in the folder.
  ASSERT_TRUE(fs::exists(lock));
  std::unique_ptr<meresszim::statfile::DataFile> reader;
  ASSERT_EQ(
      meresszim::statfile::DataFile::Open(U8(path), meresszim::statfile::Access::ReadOnly, reader, nullptr),
      StaError::kOk);
  reader.reset();
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path});
}
#endif

// A file of ours that another program switched to write-ahead-log mode: reading it leaves nothing
// beside it, and neither does a run that writes it.
TEST_F(StatfileTest, AFileInWriteAheadLogModeGetsNothingLeftBesideIt) {
  const fs::path path = Path("wal.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  ASSERT_EQ(Sql(path, "PRAGMA journal_mode=WAL"), std::vector<std::string>{"wal"});
  ASSERT_EQ(FilesInFolder(), std::vector<fs::path>{path});
  {
    std::unique_ptr<meresszim::statfile::DataFile> reader;
    std::string detail;
    ASSERT_EQ(
        meresszim::statfile::DataFile::Open(U8(path), meresszim::statfile::Access::ReadOnly, reader, &detail),
        StaError::kOk)
        << detail;
    // The reader lives only in this block. Its release at the brace is what the listing after the
    // block checks.
    EXPECT_EQ(reader->Data().caseCount, 3);
  }
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path});
  const StaHandle handle = StaOpenFile(U8(path).c_str());
  ASSERT_NE(handle, 0);
  // A write follows the read: case 4 is added, its first cell is set, and the handle is closed.
  ASSERT_EQ(StaAddCases(handle, 3, 1), 0);
  ASSERT_EQ(StaSetData(handle, 1, 4, 7), 0);
  ASSERT_EQ(StaCloseFile(handle), 0);
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path});
  ExpectCells(CellsOnDisk(path), {{1, 2}, {3, 4}, {5, 6}, {7, M}});
}

// A file made from another's contents (statool convert) keeps its label, which the format holds
// up to 255 bytes of; a longer one is refused, not cut.
TEST_F(StatfileTest, ANewFileKeepsTheLabelOfItsContentsOrIsRefused) {
  // Two lengths, one on each side of the format's limit, each with its own file name.
  for (const std::size_t length : {std::size_t(255), std::size_t(256)}) {
    SCOPED_TRACE(length);
    meresszim::statfile::Dataset data;
    data.fileLabel = std::string(length, 'c');
    std::unique_ptr<meresszim::statfile::DataFile> file;
    std::string detail;
    const std::string path = U8(Path("cimke" + std::to_string(length) + ".sta"));
    const StaError created = meresszim::statfile::DataFile::Create(path, data, file, &detail);
    // A refused label must also leave no file at the path.
    if (length > 255) {
      EXPECT_EQ(created, StaError::kUnsupportedContent);
      EXPECT_NE(detail.find("label"), std::string::npos) << detail;
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    ASSERT_EQ(created, StaError::kOk) << detail;
    ASSERT_EQ(file->Close(), StaError::kOk);
    // The label reads back whole from the label table.
    EXPECT_EQ(Sql(path, "SELECT text FROM label"), std::vector<std::string>{data.fileLabel});
  }
}

// A single measurement writes a page for each variable's last block and one for the case count:
// blocks are updated where they stand, not deleted and added anew at the table's end.
TEST_F(StatfileTest, ASingleMeasurementWritesOnePagePerVariableAndOneMore) {
  const fs::path path = Path("eredmeny.sta");
  // 4 variables and 10001 cases. 10000 are filled in one change, and the last is left empty for
  // the first measurement.
  const StaHandle handle = StaCreateFile(4, 10001, U8(path).c_str());
  ASSERT_NE(handle, 0);
  ASSERT_EQ(StaBeginChange(handle), 0);
  for (std::int32_t c = 1; c <= 10000; ++c) {
    for (std::int16_t v = 1; v <= 4; ++v) ASSERT_EQ(StaSetData(handle, v, c, c + v * 0.25), 0);
  }
  ASSERT_EQ(StaCommitChange(handle), 0);
  // One measurement: the four cells of case caseNo and an empty case after it, committed together.
  const auto measure = [&](std::int32_t caseNo) {
    ASSERT_EQ(StaBeginChange(handle), 0);
    for (std::int16_t v = 1; v <= 4; ++v) ASSERT_EQ(StaSetData(handle, v, caseNo, caseNo * 0.5), 0);
    ASSERT_EQ(StaAddCases(handle, caseNo, 1), 0);
    ASSERT_EQ(StaCommitChange(handle), 0);
  };
  measure(10001);  // the first one switches the file to its log
  const fs::path log = Path("eredmeny.sta-wal");
  // The log's size after the first measurement, so the growth after the second is just the frames
  // that measurement wrote.
  const std::uintmax_t before = fs::file_size(log);
  measure(10002);
  // The bound counts frames of a 24-byte header and a 16384-byte page. Five frames are the four
  // variables' last blocks plus the page with the case count.
  const std::uintmax_t frame = 24 + 16384;  // a frame's header and one page
  EXPECT_LE(fs::file_size(log) - before, 5 * frame);
  ASSERT_EQ(StaCloseFile(handle), 0);
}

// --- One handle per file, across handles and processes ---

TEST_F(StatfileTest, OpenFileIsHeldWithinTheProcess) {
  const fs::path path = Path("locked.sta");
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  ASSERT_NE(handle, 0);
  // "./locked.sta" names the same file with another spelling and must be refused as well.
  const fs::path sameFileElsewhere = Path(".") / "locked.sta";
  // Two rounds with a commit in between show that adding a variable keeps the hold. After both
  // rounds the file has two more variables.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(StaOpenFile(U8(path).c_str()), 0);
    EXPECT_EQ(LastOpenError(), StaError::kLocked);
    EXPECT_EQ(StaOpenFile(U8(sameFileElsewhere).c_str()), 0);
    EXPECT_EQ(StaCreateFile(1, 1, U8(path).c_str()), 0);
    EXPECT_EQ(LastOpenError(), StaError::kLocked);
    ASSERT_EQ(StaAddVars(handle, 2, 1), 0);
  }
  ExpectCells(ReadCells(handle), {{1, 2, M, M}, {3, 4, M, M}, {5, 6, M, M}});
  ASSERT_EQ(StaCloseFile(handle), 0);
  ExpectCells(CellsOnDisk(path), {{1, 2, M, M}, {3, 4, M, M}, {5, 6, M, M}});
}

#ifndef _WIN32  // the other processes are forked
TEST_F(StatfileTest, OpenFileIsHeldAgainstOtherProcesses) {
  const fs::path path = Path("locked.sta");
  // In a child process, while the parent holds the file, both open and create must fail with
  // kLocked.
  const auto otherProcessIsRefused = [&] {
    return InChildProcess([&] {
      const bool refused = StaOpenFile(U8(path).c_str()) == 0 && LastOpenError() == StaError::kLocked &&
                           StaCreateFile(1, 1, U8(path).c_str()) == 0 && LastOpenError() == StaError::kLocked;
      return refused ? 0 : 1;
    });
  };
  // Checked while the file is held, once before and once after a change through the parent's
  // handle.
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  EXPECT_EQ(otherProcessIsRefused(), 0);
  ASSERT_EQ(StaAddVars(handle, 2, 1), 0);
  EXPECT_EQ(otherProcessIsRefused(), 0);
  ASSERT_EQ(StaCloseFile(handle), 0);
  // After the parent's close, a new process opens the file and sees the variable the parent added.
  EXPECT_EQ(InChildProcess([&] {
              const StaHandle opened = StaOpenFile(U8(path).c_str());
              return opened != 0 && StaGetNVars(opened) == 3 && StaCloseFile(opened) == 0 ? 0 : 1;
            }),
            0);
}
#endif

#ifndef _WIN32  // the racers are forked processes
TEST_F(StatfileTest, OfTwoProcessesCreatingOneNewPathExactlyOneGetsIt) {
  for (int round = 0; round < 10; ++round) {
    const fs::path path = Path("race" + std::to_string(round) + ".sta");
    // Both racers block on reading this pipe, and writing two bytes at once frees them together.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::array<pid_t, 2> racers{};
    for (pid_t& racer : racers) {
      racer = ::fork();
      if (racer == 0) {
        char byte = 0;
        (void)::read(go[0], &byte, 1);
        // Exit codes: 0 means the winner wrote and closed, 1 a loser told kLocked, 3 a loser told
        // anything else or told of another program, and 2 a winner that failed to write or close.
        const StaHandle handle = StaCreateFile(2, 1, U8(path).c_str());
        std::string detail;
        // The loser is told that a process of ours has it, never that another program does.
        if (handle == 0)
          ::_exit(StaLastOpenError(&detail) == Status(StaError::kLocked) &&
                          detail.find("another program") == std::string::npos
                      ? 1
                      : 3);
        // The winner keeps the file long enough for the loser's create to find it held.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // holds it a moment
        ::_exit(StaSetData(handle, 1, 1, 5) == 0 && StaCloseFile(handle) == 0 ? 0 : 2);
      }
    }
    // One byte per racer.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    std::multiset<int> outcomes;
    for (const pid_t racer : racers) {
      int status = 0;
      ::waitpid(racer, &status, 0);
      outcomes.insert(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    ::close(go[0]);
    ::close(go[1]);
    // Each of the ten rounds needs exactly one 0 and one 1. The file holds the winner's 5, with
    // the second variable missing.
    EXPECT_EQ(outcomes, (std::multiset<int>{0, 1})) << "round " << round;
    ExpectCells(CellsOnDisk(path), {{5, M}});
  }
}
#endif

#ifndef _WIN32  // the racers are forked processes
// Eight processes creating one path over a file that is no database: exactly one gets it, the
// others are told that the file is held, and the file is the winner's. A winner holds its file
// until the others have answered, so that a racer the system starts late still races.
TEST_F(StatfileTest, OfEightProcessesCreatingOverAForeignFileExactlyOneGetsIt) {
  constexpr int kRacers = 8;
  for (int round = 0; round < 6; ++round) {
    const fs::path path = Path("foreign" + std::to_string(round) + ".sta");
    WriteText(path, "a text file, not a database");
    int go[2];
    int release[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Exit codes: 0 for the winner, 1 for a loser told kLocked, 10 plus the error for any other
    // refusal, and 2 for a winner that could not write or close.
    std::array<pid_t, kRacers> racers{};
    for (int r = 0; r < kRacers; ++r) {
      racers[std::size_t(r)] = ::fork();
      if (racers[std::size_t(r)] == 0) {
        char byte = 0;
        (void)::read(go[0], &byte, 1);
        const StaHandle handle = StaCreateFile(1, 1, U8(path).c_str());
        if (handle == 0) ::_exit(LastOpenError() == StaError::kLocked ? 1 : 10 + int(LastOpenError()));
        (void)::read(release[0], &byte, 1);
        ::_exit(StaSetData(handle, 1, 1, r) == 0 && StaCloseFile(handle) == 0 ? 0 : 2);
      }
    }
    // Eight bytes free all racers at once.
    ASSERT_EQ(::write(go[1], std::string(kRacers, 'g').data(), kRacers), kRacers);
    std::multiset<int> outcomes;
    const auto reap = [&outcomes](int options) {
      int status = 0;
      // -1 reaps any child. The racers are the only children not yet reaped, so each one is
      // counted once.
      const pid_t racer = ::waitpid(-1, &status, options);
      if (racer > 0) outcomes.insert(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return racer > 0;
    };
    // The losers answer at once; a second winner would wait with the first, and is seen below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reaps without blocking until seven racers have answered or 20 seconds pass. A second winner
    // would be waiting on release and show up as a second 0.
    while (outcomes.size() < std::size_t(kRacers - 1) && std::chrono::steady_clock::now() < deadline) {
      if (!reap(WNOHANG)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One release byte per racer, so every winner there is can finish.
    ASSERT_EQ(::write(release[1], std::string(kRacers, 'r').data(), kRacers), kRacers);
    // reap(0) blocks for the rest and returns false once no children remain.
    while (outcomes.size() < std::size_t(kRacers) && reap(0)) {
    }
    for (const int end : {go[0], go[1], release[0], release[1]}) ::close(end);
    // Exactly one 0 and seven 1s, and the file holds a single case.
    EXPECT_EQ(outcomes.count(0), 1u) << "round " << round;
    EXPECT_EQ(outcomes.count(1), std::size_t(kRacers - 1)) << "round " << round;
    EXPECT_EQ(CellsOnDisk(path).size(), 1u);
  }
}
#endif

// --- Another program touching an open file ---

struct Intrusion {
  const char* name;
  std::function<void(const fs::path&)> apply;
};

// Each intrusion acts on the path while the handle keeps the file open. It shortens, empties,
// overwrites or removes the file, or puts another file at its name.
const Intrusion kIntrusions[] = {
    {"Truncated", [](const fs::path& p) { fs::resize_file(p, 1000); }},
    {"Emptied", [](const fs::path& p) { fs::resize_file(p, 0); }},
    {"OverwrittenInPlace", [](const fs::path& p) { WriteText(p, std::string(9000, 'x')); }},
    {"ReplacedByRename",
     [](const fs::path& p) {
       // A file written beside the open one and renamed over its path gives the path another file;
       // the open file's contents stay as they were.
       const fs::path other = fs::path(p) += ".tmp";
       WriteText(other, "other");
       fs::rename(other, p);
     }},
    {"Removed", [](const fs::path& p) { fs::remove(p); }},
};

class IntrusionTest : public StatfileTest, public testing::WithParamInterface<Intrusion> {};

TEST_P(IntrusionTest, TheNextCommitIsRefusedAndNothingCrashes) {
  const fs::path path = Path("held.sta");
  StaCloseFile(CreateWith(path, kStartNames, kStartCells));
  const StaHandle handle = StaOpenFile(U8(path).c_str());
  GetParam().apply(path);
  // A single call outside a change is refused at once. Inside a change the calls are accepted, and
  // the commit is refused.
  EXPECT_EQ(StaSetData(handle, 1, 1, 7), Status(StaError::kFileChanged));
  EXPECT_EQ(StaBeginChange(handle), 0);
  EXPECT_EQ(StaAddVars(handle, 2, 1), 0);
  EXPECT_EQ(StaCommitChange(handle), Status(StaError::kFileChanged));
  ExpectCells(ReadCells(handle), kStartCells);  // what was committed is still at hand
  StaCloseFile(handle);
}

INSTANTIATE_TEST_SUITE_P(Intrusions, IntrusionTest, testing::ValuesIn(kIntrusions),
                         [](const testing::TestParamInfo<Intrusion>& info) { return info.param.name; });

// Another program (mv) puts its own file where an open one was. The refused commit does not
// adopt that file: no later call writes through the handle, in any format. (Windows lets no
// other program replace a file of ours that the engine has open.)
TEST_F(StatfileTest, AFileReplacedWhileOpenIsNeverWrittenThroughTheHandle) {
#ifdef _WIN32
  const auto extensions = {".csv", ".sav", ".dta"};
#else
  const auto extensions = {".csv", ".sav", ".dta", ".sta"};
#endif
  for (const std::string extension : extensions) {
    // Extensions that RefusedWithoutReadStat reports are skipped.
    if (meresszim::RefusedWithoutReadStat(extension)) continue;
    SCOPED_TRACE(extension);
    const fs::path path = Path("held" + extension);
    const fs::path other = Path("other" + extension);
    ASSERT_EQ(StaCloseFile(CreateWith(other, {"Z"}, {{9}})), 0);
    // The other file's bytes before the move. The file at the path must still equal them after
    // every call below.
    const std::string otherBytes = meresszim::FileBytes(U8(other));
    const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
    ASSERT_NE(handle, 0);
#ifdef _WIN32
    ASSERT_TRUE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
#else
    // The single quotes pass the temporary paths through the shell unchanged.
    const std::string move = "mv '" + other.string() + "' '" + path.string() + "'";
    ASSERT_EQ(std::system(move.c_str()), 0);
#endif
    // After this refused call, every later call through the handle, the close included, must leave
    // the moved-in file as it is.
    EXPECT_EQ(StaSetData(handle, 1, 1, 7), Status(StaError::kFileChanged));
    StaSetData(handle, 1, 1, 8);
    StaAddVars(handle, 0, 1);
    StaAddCases(handle, 0, 1);
    StaCloseFile(handle);
    EXPECT_EQ(meresszim::FileBytes(U8(path)), otherBytes);
  }
}

#ifndef _WIN32  // fills the disk with a file-size limit (setrlimit) in a forked process
TEST_F(StatfileTest, AFullDiskRefusesTheCommitAndKeepsWhatWasCommitted) {
  const fs::path path = Path("full.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  // Only 64 KiB more than the file's current size, far too little for the change below.
  const auto sizeLimit = static_cast<rlim_t>(fs::file_size(path) + 64 * 1024);
  // SIGXFSZ would end the child when a write passes the limit; with it ignored, the write fails
  // with an error instead.
  EXPECT_EQ(InChildProcess([&] {
              ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails as on a full disk
              const rlimit limit{sizeLimit, sizeLimit};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              const StaHandle handle = StaOpenFile(U8(path).c_str());
              if (handle == 0) return 10;
              StaBeginChange(handle);
              // 100000 cases and two variables are added, and then every cell of variable 3 is
              // set, far past the limit.
              StaAddCases(handle, 3, 100000);
              StaAddVars(handle, 2, 2);
              for (int c = 1; c <= 100003; ++c) StaSetData(handle, 3, c, c);
              const StaStatus status = StaCommitChange(handle);
              const bool kept = StaGetNCases(handle) == 3 && StaGetNVars(handle) == 2;
              StaCloseFile(handle);
              // Passes only if the commit reports kDiskFull and the handle went back to 3 cases
              // and 2 variables. Otherwise 1 plus the status tells which status came.
              return status == Status(StaError::kDiskFull) && kept ? 0 : 1 + status;
            }),
            0);
  ExpectCells(CellsOnDisk(path), kStartCells);
}
#endif

#ifndef _WIN32  // fills the disk with a file-size limit (setrlimit) in a forked process
// A small change goes through the write-ahead log and reaches the file itself only when the log
// is folded back in, at the latest at the close. A run that fits in the log but not in the file
// is refused at its commit, and the close leaves nothing beside the file.
TEST_F(StatfileTest, AFullDiskRefusesACommitThatOnlyTheLogCouldHold) {
  constexpr int kCases = 100000;
  const fs::path path = Path("log.sta");
  {
    const StaHandle handle = StaCreateFile(2, kCases, U8(path).c_str());
    StaBeginChange(handle);
    for (int c = 1; c <= kCases; ++c) StaSetData(handle, 1, c, c);
    ASSERT_EQ(StaCommitChange(handle), 0);
    ASSERT_EQ(StaCloseFile(handle), 0);
  }
  // Room for the log of the new variable (800 kB), but not for the file to grow by as much.
  const auto sizeLimit = static_cast<rlim_t>(fs::file_size(path) + 400 * 1024);
  // The size limit applies to each file the child writes. The log starts empty and can reach the
  // file's size plus 400 KiB, which holds the 800 kB change, but the file itself can grow by only
  // 400 KiB.
  EXPECT_EQ(InChildProcess([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{sizeLimit, sizeLimit};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              const StaHandle handle = StaOpenFile(U8(path).c_str());
              if (handle == 0) return 10;
              StaBeginChange(handle);
              StaAddVars(handle, 2, 1);
              for (int c = 1; c <= kCases; ++c) StaSetData(handle, 3, c, c * 0.5);
              // The commit and the close are kept apart. 11 means the commit went through and the
              // close did too, 13 any other unexpected pair, and 0 needs kDiskFull followed by a
              // clean close.
              const StaStatus committed = StaCommitChange(handle);
              const StaStatus closed = StaCloseFile(handle);
              if (committed == 0) return closed == 0 ? 11 : 12;  // 12: success told, then lost at the close
              return committed == Status(StaError::kDiskFull) && closed == 0 ? 0 : 13;
            }),
            0);
  // After the refused commit and the close, the log is gone and the file opens with its two
  // variables.
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path}) << "nothing stays beside the file";
  const StaHandle handle = StaOpenFile(U8(path).c_str());
  ASSERT_NE(handle, 0);
  EXPECT_EQ(StaGetNVars(handle), 2);
  StaCloseFile(handle);
}
#endif

#ifndef _WIN32  // the writers are forked processes killed with SIGKILL
// --- Writers killed with SIGKILL ---

// A series run is one change: a process killed at any step of it leaves the design as it was or
// complete with its result variable, nothing in between. The process kills itself at a named
// step of the library (statfile/system_calls.h) or at the engine's n-th write of one of its
// files after such a step, seen through a file system of the engine's (a VFS) that forwards every
// call to the real one; the run is small enough to go through the write-ahead log, or large
// enough for the rollback journal.

// The engine's files, as it opens them.
enum class EngineFile { kNone, kDatabase, kJournal, kLog };

// One place to kill a series run: which design, which run, a step of the library, and optionally a
// write count on one engine file after that step. complete says whether that run's result must be
// in the file afterwards.
struct KillPoint {
  const char* name;
  bool large;  // a change for the rollback journal rather than the write-ahead log
  int run;     // the first or the second run of the design
  meresszim::statfile::WriteStep step;
  // Past the step the process dies at once, or at the write-th write to the engine's `file`.
  EngineFile file = EngineFile::kNone;
  int write = 0;
  bool complete = false;  // the run's result is in the file
};
// Lets gtest print a point by its name in failure messages.
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

// Where the forked writer is to die, and how far it has come.
struct KillState {
  KillPoint point;
  int run = 0;
  bool stepPassed = false;
  int writes = 0;
};
// The kill point and progress live in a global because WatchStep and WatchedWrite are plain
// functions with no context. Only the forked writer sets it.
KillState killState;

// SIGKILL cannot be caught or ignored, so neither the library nor the engine runs any cleanup. The
// pause loop only keeps the function from returning.
[[noreturn]] void KillSelf() {
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

void WatchStep(meresszim::statfile::WriteStep step) {
  // Acts once, the first time the chosen step is reached in the chosen run.
  if (killState.run != killState.point.run || step != killState.point.step || killState.stepPassed) return;
  killState.stepPassed = true;
  // With no engine file named, the process dies at the step; otherwise the counter in WatchedWrite
  // starts.
  if (killState.point.file == EngineFile::kNone) KillSelf();
}

// A file of the engine's, opened by the real file system and watched for writes.
struct WatchedFile {
  // base comes first, so a pointer to the engine's file is also a pointer to this struct.
  sqlite3_file base;
  EngineFile kind;
  sqlite3_file* real;  // right behind this struct, in the memory the engine gives for the file
};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs watchingVfs;
sqlite3_io_methods watchedMethods;

// The real file's struct sits right after this one, in the same block of memory.
sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<WatchedFile*>(file)->real; }

int WatchedWrite(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset) {
  const int rc = Real(file)->pMethods->xWrite(Real(file), data, size, offset);
  const WatchedFile& watched = *reinterpret_cast<WatchedFile*>(file);
  // Counts only successful writes to the chosen kind of file after the step, so the process dies
  // after the chosen write has reached the real file.
  if (rc == SQLITE_OK && killState.stepPassed && watched.kind == killState.point.file &&
      ++killState.writes == killState.point.write)
    KillSelf();
  return rc;
}

int WatchedOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto& watched = *reinterpret_cast<WatchedFile*>(file);
  // The engine gives szOsFile bytes for each file. WatchEngineFiles widens that to fit this struct
  // with the real file's struct after it.
  watched.real = reinterpret_cast<sqlite3_file*>(&watched + 1);
  // The kind comes from the open flags. Temporary and other engine files get kNone and are never
  // counted.
  watched.kind = (flags & SQLITE_OPEN_MAIN_DB)        ? EngineFile::kDatabase
                 : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? EngineFile::kJournal
                 : (flags & SQLITE_OPEN_WAL)          ? EngineFile::kLog
                                                      : EngineFile::kNone;
  const int rc = realVfs->xOpen(realVfs, name, watched.real, flags, outFlags);
  // If the real open set no methods, this one sets none either, so the engine will not call close
  // on the file.
  if (watched.real->pMethods == nullptr) {
    file->pMethods = nullptr;
    return rc;
  }
  // Every call but the write goes straight to the real file.
  watchedMethods = *watched.real->pMethods;
  // watchedMethods is one table shared by every watched file and copied again from each newly
  // opened real file. Each entry forwards to the methods of the file it is called on.
  watchedMethods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
  watchedMethods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return Real(f)->pMethods->xRead(Real(f), b, n, o);
  };
  watchedMethods.xWrite = WatchedWrite;
  watchedMethods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
    return Real(f)->pMethods->xTruncate(Real(f), n);
  };
  watchedMethods.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
  watchedMethods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
    return Real(f)->pMethods->xFileSize(Real(f), n);
  };
  watchedMethods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
  watchedMethods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
  watchedMethods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  };
  watchedMethods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  };
  watchedMethods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
  watchedMethods.xDeviceCharacteristics = [](sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  };
  // Shared-memory methods exist from version 2 of the method table and fetch from version 3, so
  // they are forwarded only where the real table has them.
  if (watchedMethods.iVersion >= 2) {
    watchedMethods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** at) {
      return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, at);
    };
    watchedMethods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    };
    watchedMethods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    watchedMethods.xShmUnmap = [](sqlite3_file* f, int remove) {
      return Real(f)->pMethods->xShmUnmap(Real(f), remove);
    };
  }
  if (watchedMethods.iVersion >= 3) {
    watchedMethods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** at) {
      return Real(f)->pMethods->xFetch(Real(f), o, n, at);
    };
    watchedMethods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* at) {
      return Real(f)->pMethods->xUnfetch(Real(f), o, at);
    };
  }
  file->pMethods = &watchedMethods;
  return rc;
}

// Makes the watching file system the engine's default, in the forked writer only.
void WatchEngineFiles() {
  // Copies the default file system and keeps all its calls except open, widens the memory given
  // for each file, and registers the copy.
  realVfs = sqlite3_vfs_find(nullptr);
  watchingVfs = *realVfs;
  watchingVfs.zName = "watching";
  watchingVfs.szOsFile = static_cast<int>(sizeof(WatchedFile)) + realVfs->szOsFile;
  watchingVfs.xOpen = WatchedOpen;
  // The 1 makes the copy the default, so every connection opened after this goes through it.
  sqlite3_vfs_register(&watchingVfs, 1);
}

// Each run's result variable gets a name of its own, as a series run names it: EREDMENY,
// EREDMENY2, … (a file never holds two variables of one name).
std::string ResultName(std::int16_t variable) {
  // Variable 4 is EREDMENY and 5 is EREDMENY2. Both fit the nine-byte read, so the check below
  // sees them whole.
  return variable == 4 ? "EREDMENY" : "EREDMENY" + std::to_string(variable - 3);
}

// 30000 and 540000 doubles of 8 bytes each give the sizes named here.
constexpr int kSmallDesignCases = 30000;   // a result of 240 kB: through the write-ahead log
constexpr int kLargeDesignCases = 540000;  // of 4.3 MB: through the rollback journal

// The design as a series run finds it: three factors, case c at c + v in variable v.
void WriteDesign(const fs::path& path, int cases) {
  const StaHandle handle = StaCreateFile(3, cases, U8(path).c_str());
  ASSERT_NE(handle, 0);
  StaBeginChange(handle);
  for (int c = 1; c <= cases; ++c) {
    for (std::int16_t v = 1; v <= 3; ++v) StaSetData(handle, v, c, c + v);
  }
  ASSERT_EQ(StaCommitChange(handle), 0);
  ASSERT_EQ(StaCloseFile(handle), 0);
}

// One run of the design: its results in a new last variable.
void RunDesign(const fs::path& path, int cases) {
  // Statuses are not checked, because the process may die inside any call and the checks are made
  // by the parent after the kill.
  const StaHandle handle = StaOpenFile(U8(path).c_str());
  StaBeginChange(handle);
  const std::int16_t result = std::int16_t(StaGetNVars(handle) + 1);
  // The result goes after the last variable, so the first run adds variable 4 and the second adds
  // variable 5.
  StaAddVars(handle, std::int16_t(result - 1), 1);
  StaSetVarName(handle, result, ResultName(result).c_str());
  for (int c = 1; c <= cases; ++c) StaSetData(handle, result, c, c * 0.5);
  StaCommitChange(handle);
  StaCloseFile(handle);
}

class KilledRunTest : public StatfileTest, public testing::WithParamInterface<KillPoint> {
 protected:
  // The two designs are written once and copied for each case.
  static void SetUpTestSuite() {
    // The designs are written once for the whole suite, the large one with 540000 cases, and each
    // test copies one.
    designs_ = std::make_unique<meresszim::TempDir>();
    WriteDesign(Design(false), kSmallDesignCases);
    WriteDesign(Design(true), kLargeDesignCases);
  }
  static void TearDownTestSuite() { designs_.reset(); }
  static fs::path Design(bool large) {
    return fs::path(designs_->Path()) / (large ? "large.sta" : "small.sta");
  }

 private:
  static inline std::unique_ptr<meresszim::TempDir> designs_;
};

TEST_P(KilledRunTest, LeavesTheDesignAsItWasOrComplete) {
  const KillPoint& point = GetParam();
  const int cases = point.large ? kLargeDesignCases : kSmallDesignCases;
  const fs::path path = Path("design.sta");
  // Each test works on a copy, so the suite's designs stay unchanged.
  fs::copy_file(Design(point.large), path);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Set in the child only; the parent's copy stays untouched after the fork.
    killState = {.point = point};
    meresszim::statfile::stepWatcher = WatchStep;
    WatchEngineFiles();
    // killState.run marks which run is going, so WatchStep acts only in the chosen one.
    for (killState.run = 1; killState.run <= 2; ++killState.run) RunDesign(path, cases);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A writer that finished both runs exited with 0 instead of dying at the point.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer finished without reaching the point";

  const StaHandle handle = StaOpenFile(U8(path).c_str());
  ASSERT_NE(handle, 0) << "the engine recovers the file at the next open";
  const std::int16_t vars = StaGetNVars(handle);
  // 3 design variables, one per earlier run, and one more when the killed run was already
  // complete. LogSecondRunChangeWritten expects 4, and LogSecondRunHalfwayFoldedIn expects 5.
  EXPECT_EQ(vars, 3 + (point.run - 1) + (point.complete ? 1 : 0))
      << (point.complete ? "the run is lost" : "a run not committed is in the file");
  ASSERT_EQ(StaGetNCases(handle), cases);
  std::array<char, kStaNameBufferSize> name{};
  for (std::int16_t v = 4; v <= vars; ++v) {
    StaGetVarName(handle, v, name.data());
    EXPECT_EQ(name.data(), ResultName(v).substr(0, kStaNameBufferSize - 1));
  }
  for (int c = 1; c <= cases; ++c) {
    for (std::int16_t v = 1; v <= vars; ++v) {
      double value = 0;
      StaGetData(handle, v, c, &value);
      // Design cells hold c + v, and every result cell holds c * 0.5.
      ASSERT_EQ(value, v <= 3 ? c + v : c * 0.5) << "case " << c << ", variable " << v;
    }
  }
  EXPECT_EQ(StaCloseFile(handle), 0);
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path}) << "the recovery leaves nothing beside the file";
}

using meresszim::statfile::WriteStep;
// The write counts pick the 20th write to the database or log, or the 3rd to the journal, after
// the step. Points at or after kCommitted are complete, including the 20th database write while
// the log is folded back. JournalHalfwayThroughTheFile dies while pages are written before the
// commit, so the reopen must undo them.
INSTANTIATE_TEST_SUITE_P(
    Points, KilledRunTest,
    testing::Values(
        // Through the write-ahead log.
        KillPoint{"LogClaimTaken", false, 1, WriteStep::kClaimTaken},
        KillPoint{"LogChangeWritten", false, 1, WriteStep::kChangeWritten},
        KillPoint{"LogRoomReserved", false, 1, WriteStep::kRoomReserved},
        KillPoint{"LogHalfwayThroughTheLog", false, 1, WriteStep::kRoomReserved, EngineFile::kLog, 20},
        KillPoint{"LogCommitted", false, 1, WriteStep::kCommitted, EngineFile::kNone, 0, true},
        KillPoint{"LogHalfwayFoldedIn", false, 1, WriteStep::kCommitted, EngineFile::kDatabase, 20, true},
        KillPoint{"LogFoldedIn", false, 1, WriteStep::kLogFoldedIn, EngineFile::kNone, 0, true},
        KillPoint{"LogEngineClosed", false, 1, WriteStep::kEngineClosed, EngineFile::kNone, 0, true},
        KillPoint{"LogSecondRunChangeWritten", false, 2, WriteStep::kChangeWritten},
        KillPoint{"LogSecondRunHalfwayFoldedIn", false, 2, WriteStep::kCommitted, EngineFile::kDatabase, 20,
                  true},
        // Through the rollback journal.
        KillPoint{"JournalClaimTaken", true, 1, WriteStep::kClaimTaken},
        KillPoint{"JournalHalfwayThroughTheJournal", true, 1, WriteStep::kClaimTaken, EngineFile::kJournal,
                  3},
        KillPoint{"JournalHalfwayThroughTheFile", true, 1, WriteStep::kClaimTaken, EngineFile::kDatabase, 20},
        KillPoint{"JournalChangeWritten", true, 1, WriteStep::kChangeWritten},
        KillPoint{"JournalCommitted", true, 1, WriteStep::kCommitted, EngineFile::kNone, 0, true},
        KillPoint{"JournalEngineClosed", true, 1, WriteStep::kEngineClosed, EngineFile::kNone, 0, true},
        KillPoint{"JournalSecondRunHalfwayThroughTheFile", true, 2, WriteStep::kChangeWritten,
                  EngineFile::kDatabase, 20}),
    [](const testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// Every measurement the killed process saw committed is in the file, each one whole, with the
// empty case after it.
TEST_F(StatfileTest, KilledMeasuringProcessLosesNoCommittedMeasurement) {
  constexpr int kVars = 4;
  const fs::path path = Path("result.sta");
  // The child reports each committed case number through this pipe.
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(reports[0]);
    // Created with one case and closed, then reopened, so the loop works through an ordinary open
    // handle.
    StaCloseFile(StaCreateFile(kVars, 1, U8(path).c_str()));
    const StaHandle handle = StaOpenFile(U8(path).c_str());
    // An endless loop that only the kill ends. Each round fills case n, adds an empty case after
    // it and commits.
    for (int n = 1;; ++n) {
      StaBeginChange(handle);
      for (std::int16_t v = 1; v <= kVars; ++v) StaSetData(handle, v, n, n * 10.0 + v);
      StaAddCases(handle, n, 1);
      // The report comes after the commit, so a commit can reach the file with the child dying
      // before it reports.
      if (StaCommitChange(handle) == 0) (void)::write(reports[1], &n, sizeof n);
    }
  }
  ::close(reports[1]);
  int reported = 0;
  // Reads until 40 reports have come. reported changes only after a full read.
  for (int n = 0; reported < 40 && ::read(reports[0], &n, sizeof n) == sizeof n;) reported = n;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Reports still in the pipe are read too. With the child dead and the parent's write end closed,
  // read returns 0 at the end.
  for (int n = 0; ::read(reports[0], &n, sizeof n) == sizeof n;) reported = n;
  ::close(reports[0]);

  const Cells cells = CellsOnDisk(path);
  // Each reported case and the empty case after it must be there. One more appears when the last
  // commit went through but was not reported.
  ASSERT_GE(cells.size(), std::size_t(reported) + 1);
  ASSERT_LE(cells.size(), std::size_t(reported) + 2);
  for (std::size_t c = 0; c + 1 < cells.size(); ++c) {
    for (int v = 0; v < kVars; ++v) ASSERT_EQ(cells[c][std::size_t(v)], double(c + 1) * 10.0 + v + 1);
  }
  // The last case is the empty one that each commit adds after its measurement.
  for (const double value : cells.back()) EXPECT_TRUE(std::isnan(value)) << "the empty last case";
}

#endif

}  // namespace
