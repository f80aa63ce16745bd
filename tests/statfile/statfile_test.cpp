// Tests of the data-file library through its public functions. The documented byte layout
// (format.h) is used to damage files and to look at what reached the disk; second processes are
// forked to check the lock and to kill a writer in the middle of its work.
#include "statfile/statfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "statfile/format.h"

namespace {

namespace fs = std::filesystem;
using meresszim::statfile::Layout;
using meresszim::statfile::ReadLayout;

using Cells = std::vector<std::vector<double>>;  // [case][variable]

constexpr double M = kStaMissing;

StaStatus Status(StaError error) { return static_cast<StaStatus>(error); }

std::vector<std::byte> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <class T>
void Put(std::vector<std::byte>& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

std::vector<std::string> NamesOnDisk(const fs::path& path) {
  Layout layout;
  std::vector<std::string> names;
  EXPECT_EQ(ReadLayout(ReadBytes(path), layout, names), StaError::kOk);
  return names;
}

StaHandle CreateWith(const fs::path& path, const std::vector<std::string>& names, const Cells& cells) {
  const StaHandle handle =
      StaCreateFile(std::int16_t(names.size()), std::int32_t(cells.size()), path.c_str());
  for (std::size_t v = 0; v < names.size(); ++v) {
    EXPECT_EQ(StaSetVarName(handle, std::int16_t(v + 1), names[v].c_str()), 0);
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    for (std::size_t v = 0; v < cells[c].size(); ++v) {
      EXPECT_EQ(StaSetData(handle, std::int16_t(v + 1), std::int32_t(c + 1), cells[c][v]), 0);
    }
  }
  return handle;
}

Cells ReadCells(StaHandle handle) {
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

void ExpectCells(const Cells& actual, const Cells& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t c = 0; c < expected.size(); ++c) {
    ASSERT_EQ(actual[c].size(), expected[c].size()) << "case " << c + 1;
    for (std::size_t v = 0; v < expected[c].size(); ++v) {
      if (std::isnan(expected[c][v])) {
        EXPECT_TRUE(std::isnan(actual[c][v])) << "case " << c + 1 << ", variable " << v + 1;
      } else {
        EXPECT_EQ(actual[c][v], expected[c][v]) << "case " << c + 1 << ", variable " << v + 1;
      }
    }
  }
}

class StatfileTest : public testing::Test {
 protected:
  StatfileTest() {
    std::random_device seed;
    dir_ = fs::temp_directory_path() /
           ("statfile_test_" + std::to_string(::getpid()) + "_" + std::to_string(seed()));
    fs::create_directories(dir_);
  }
  ~StatfileTest() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }
  std::vector<fs::path> FilesInFolder() const {
    return {fs::directory_iterator(dir_), fs::directory_iterator()};
  }

 private:
  fs::path dir_;
};

// Runs `body` in a forked process and returns its exit status (-1 if it did not exit).
int InChildProcess(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- Round trips: one edit of a small file, checked while open and after reopening ---

const std::vector<std::string> kStartNames = {"A", "B"};
const Cells kStartCells = {{1, 2}, {3, 4}, {5, 6}};

struct Edit {
  const char* name;
  std::function<StaStatus(StaHandle)> apply;
  StaError expected;
  std::vector<std::string> names;  // after the edit
  Cells cells;
};

const std::string kLongName(kStaMaxNameBytes, 'N');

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

class RoundTripTest : public StatfileTest, public testing::WithParamInterface<Edit> {};

TEST_P(RoundTripTest, EditIsKeptOpenAndAfterReopening) {
  const Edit& edit = GetParam();
  const fs::path path = Path("edit.sta");
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  ASSERT_NE(handle, 0);

  EXPECT_EQ(edit.apply(handle), Status(edit.expected));
  ExpectCells(ReadCells(handle), edit.cells);
  ASSERT_EQ(StaCloseFile(handle), 0);

  EXPECT_EQ(NamesOnDisk(path), edit.names);
  Layout layout;
  std::vector<std::string> names;
  const std::vector<std::byte> bytes = ReadBytes(path);
  ASSERT_EQ(ReadLayout(bytes, layout, names), StaError::kOk);
  EXPECT_EQ(bytes.size(), layout.DataEnd(layout.caseCount)) << "closing trims the spare room";

  const StaHandle reopened = StaOpenFile(path.c_str());
  ASSERT_NE(reopened, 0);
  ExpectCells(ReadCells(reopened), edit.cells);
  EXPECT_EQ(StaCloseFile(reopened), 0);
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{path}) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Edits, RoundTripTest, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<Edit>& info) { return info.param.name; });

TEST_F(StatfileTest, ManyAppendedCasesSurviveGrowthAndReopening) {
  const fs::path path = Path("grow.sta");
  const StaHandle handle = StaCreateFile(3, 1, path.c_str());
  ASSERT_NE(handle, 0);
  constexpr int kCases = 20000;  // several growth steps
  for (int c = 1; c <= kCases; ++c) {
    for (std::int16_t v = 1; v <= 3; ++v) ASSERT_EQ(StaSetData(handle, v, c, c * 10.0 + v), 0);
    ASSERT_EQ(StaAddCases(handle, c, 1), 0);
  }
  ASSERT_EQ(StaDeleteCases(handle, kCases + 1, kCases + 1), 0);
  ASSERT_EQ(StaCloseFile(handle), 0);

  const StaHandle reopened = StaOpenFile(path.c_str());
  ASSERT_EQ(StaGetNCases(reopened), kCases);
  for (int c = 1; c <= kCases; ++c) {
    for (std::int16_t v = 1; v <= 3; ++v) {
      double value = 0;
      StaGetData(reopened, v, c, &value);
      ASSERT_EQ(value, c * 10.0 + v) << "case " << c << ", variable " << v;
    }
  }
  StaCloseFile(reopened);
}

TEST_F(StatfileTest, MissingCellsHoldTheDocumentedMarkerOnDisk) {
  const fs::path path = Path("missing.sta");
  const StaHandle handle = StaCreateFile(2, 1, path.c_str());
  StaSetData(handle, 1, 1, -std::bit_cast<double>(0x7FF0'0000'0000'0001ULL));  // a signalling NaN
  StaAddCases(handle, 1, 1);
  StaCloseFile(handle);

  Layout layout;
  std::vector<std::string> names;
  const std::vector<std::byte> bytes = ReadBytes(path);
  ASSERT_EQ(ReadLayout(bytes, layout, names), StaError::kOk);
  ASSERT_EQ(layout.caseCount, 2);
  const std::array<std::byte, 8> marker = {std::byte{0}, std::byte{0}, std::byte{0},    std::byte{0},
                                           std::byte{0}, std::byte{0}, std::byte{0xF8}, std::byte{0x7F}};
  for (std::int32_t c = 1; c <= 2; ++c) {
    for (std::int16_t v = 1; v <= 2; ++v) {
      const auto cell = bytes.begin() + std::ptrdiff_t(layout.CellOffset(v, c));
      EXPECT_TRUE(std::equal(marker.begin(), marker.end(), cell)) << "case " << c << ", variable " << v;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"VAR1", "VAR2"}));
}

// --- Opening damaged and foreign files ---

// Where the names table in use starts.
std::size_t NamesAt(const std::vector<std::byte>& bytes) {
  std::uint32_t offset = 0;
  std::memcpy(&offset, bytes.data() + 32, sizeof offset);
  return offset;
}

struct Damage {
  const char* name;
  std::function<void(std::vector<std::byte>&)> apply;
  StaError expected;
};

const Damage kDamages[] = {
    {"Intact", [](std::vector<std::byte>&) {}, StaError::kOk},
    {"SpareRoomAfterLastCase", [](std::vector<std::byte>& b) { b.resize(b.size() + 100, std::byte{0x55}); },
     StaError::kOk},
    {"Empty", [](std::vector<std::byte>& b) { b.clear(); }, StaError::kNotDataFile},
    {"SignatureOnly", [](std::vector<std::byte>& b) { b.resize(8); }, StaError::kCorrupt},
    {"TruncatedHeader", [](std::vector<std::byte>& b) { b.resize(40); }, StaError::kCorrupt},
    {"TruncatedData", [](std::vector<std::byte>& b) { b.pop_back(); }, StaError::kCorrupt},
    {"ForeignSignature", [](std::vector<std::byte>& b) { b[1] = std::byte{'X'}; }, StaError::kNotDataFile},
    {"TextFile",
     [](std::vector<std::byte>& b) {
       const std::string text = "X1,X2\n1,2\n";
       b.assign(reinterpret_cast<const std::byte*>(text.data()),
                reinterpret_cast<const std::byte*>(text.data() + text.size()));
     },
     StaError::kNotDataFile},
    {"NewerVersion", [](std::vector<std::byte>& b) { Put<std::uint16_t>(b, 8, 2); },
     StaError::kUnsupportedVersion},
    {"NoVariables", [](std::vector<std::byte>& b) { Put<std::uint16_t>(b, 10, 0); }, StaError::kCorrupt},
    {"TooManyVariables", [](std::vector<std::byte>& b) { Put<std::uint16_t>(b, 10, 40000); },
     StaError::kCorrupt},
    {"MoreVariablesThanNames", [](std::vector<std::byte>& b) { Put<std::uint16_t>(b, 10, 3); },
     StaError::kCorrupt},
    {"FewerVariablesThanNames", [](std::vector<std::byte>& b) { Put<std::uint16_t>(b, 10, 1); },
     StaError::kCorrupt},
    {"CaseCountBeyondData", [](std::vector<std::byte>& b) { Put<std::uint32_t>(b, 16, 0x7FFF'FFFF); },
     StaError::kCorrupt},
    {"NegativeCaseCount", [](std::vector<std::byte>& b) { Put<std::uint32_t>(b, 16, 0x8000'0000); },
     StaError::kCorrupt},
    {"DataOffsetBeyondFile", [](std::vector<std::byte>& b) { Put<std::uint64_t>(b, 24, 1ULL << 40); },
     StaError::kCorrupt},
    {"DataOffsetInsideHeader", [](std::vector<std::byte>& b) { Put<std::uint64_t>(b, 24, 8); },
     StaError::kCorrupt},
    {"UnalignedDataOffset",
     [](std::vector<std::byte>& b) {
       std::uint64_t offset = 0;
       std::memcpy(&offset, b.data() + 24, 8);
       Put<std::uint64_t>(b, 24, offset - 4);
     },
     StaError::kCorrupt},
    {"NamesTableBeyondFile", [](std::vector<std::byte>& b) { Put<std::uint32_t>(b, 36, 0xFFFF'FFF0); },
     StaError::kCorrupt},
    {"NamesTableInsideHeader", [](std::vector<std::byte>& b) { Put<std::uint32_t>(b, 32, 16); },
     StaError::kCorrupt},
    {"NamesTableTooShort", [](std::vector<std::byte>& b) { Put<std::uint32_t>(b, 36, 2); },
     StaError::kCorrupt},
    {"NameLengthBeyondTable", [](std::vector<std::byte>& b) { Put<std::uint16_t>(b, NamesAt(b), 0xFFFF); },
     StaError::kCorrupt},
    {"NameNotUtf8", [](std::vector<std::byte>& b) { b[NamesAt(b) + 2] = std::byte{0xFF}; },
     StaError::kCorrupt},
    {"ReservedByteSet", [](std::vector<std::byte>& b) { b[50] = std::byte{1}; }, StaError::kCorrupt},
};

class DamagedFileTest : public StatfileTest, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, OpensOnlyWhenWhole) {
  const fs::path path = Path("damaged.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  std::vector<std::byte> bytes = ReadBytes(path);
  GetParam().apply(bytes);
  WriteBytes(path, bytes);

  Layout layout;
  std::vector<std::string> names;
  EXPECT_EQ(ReadLayout(bytes, layout, names), GetParam().expected);
  const StaHandle handle = StaOpenFile(path.c_str());
  EXPECT_EQ(handle != 0, GetParam().expected == StaError::kOk);
  if (handle != 0) {
    ExpectCells(ReadCells(handle), kStartCells);
    StaCloseFile(handle);
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_F(StatfileTest, PathsThatAreNoDataFileGiveNoHandle) {
  fs::create_directory(Path("folder.sta"));
  ASSERT_EQ(::mkfifo(Path("fifo.sta").c_str(), 0600), 0);
  for (const std::string& path : {Path("missing.sta").string(), Path("folder.sta").string(),
                                  Path("fifo.sta").string(), std::string()}) {
    EXPECT_EQ(StaOpenFile(path.c_str()), 0) << path;
  }
  EXPECT_EQ(StaOpenFile(nullptr), 0);
  EXPECT_EQ(StaCreateFile(1, 1, nullptr), 0);
  EXPECT_EQ(StaCreateFile(1, 1, Path("no folder/new.sta").c_str()), 0);
  EXPECT_EQ(StaCreateFile(1, 1, Path("folder.sta").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(Path("folder.sta")));
}

// --- Handles ---

void ExpectHandleRefused(StaHandle handle) {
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
  const StaHandle open = StaOpenFile(path.c_str());
  ASSERT_NE(open, 0);

  for (const StaHandle handle : {closed, StaHandle{0}, StaHandle{-1}, open + 1, StaHandle{kStaMaxCases}}) {
    SCOPED_TRACE(handle);
    ExpectHandleRefused(handle);
  }
  ExpectCells(ReadCells(open), kStartCells);
  EXPECT_EQ(StaGetNVars(open), 2);
  EXPECT_EQ(StaCloseFile(open), 0);
}

TEST_F(StatfileTest, HandlesAreNeverReused) {
  const fs::path path = Path("a.sta");
  std::set<StaHandle> seen;
  StaHandle previous = 0;
  for (int i = 0; i < 5; ++i) {
    const StaHandle handle = i == 0 ? StaCreateFile(1, 0, path.c_str()) : StaOpenFile(path.c_str());
    ASSERT_GT(handle, previous);
    EXPECT_TRUE(seen.insert(handle).second);
    previous = handle;
    StaCloseFile(handle);
  }
}

// --- Variable names in the caller's 10-byte buffer ---

struct NameCut {
  const char* name;
  const char* stored;
  const char* delivered;
};

class VarNameBufferTest : public StatfileTest, public testing::WithParamInterface<NameCut> {};

TEST_P(VarNameBufferTest, WritesNoMoreThanNineBytesAndNul) {
  const fs::path path = Path("names.sta");
  const StaHandle handle = StaCreateFile(1, 0, path.c_str());
  ASSERT_EQ(StaSetVarName(handle, 1, GetParam().stored), 0);

  std::array<char, 16> buffer;
  buffer.fill('\x5A');
  ASSERT_EQ(StaGetVarName(handle, 1, buffer.data()), 0);
  const std::size_t length = std::strlen(GetParam().delivered);
  EXPECT_EQ(std::string(buffer.data()), GetParam().delivered);
  for (std::size_t i = length + 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x5A') << "byte " << i;
  StaCloseFile(handle);
  EXPECT_EQ(NamesOnDisk(path), std::vector<std::string>{GetParam().stored});
}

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
  const StaHandle handle = StaCreateFile(2, 0, Path("names.sta").c_str());
  StaSetVarName(handle, 1, "HOSSZUNEV");
  StaSetVarName(handle, 2, "X2");
  std::array<char, kStaNameBufferSize> buffer{};
  StaGetVarName(handle, 1, buffer.data());
  StaGetVarName(handle, 2, buffer.data());
  EXPECT_STREQ(buffer.data(), "X2");
  EXPECT_EQ(StaGetVarName(handle, 3, buffer.data()), Status(StaError::kBadVariable));
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_EQ(StaGetVarName(handle, 1, nullptr), Status(StaError::kBadArgument));
  StaCloseFile(handle);
}

// --- Creating over an existing path ---

TEST_F(StatfileTest, CreateReplacesAnExistingFile) {
  const fs::path path = Path("mérés ő.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, {"A", "B", "C"}, {{1, 2, 3}})), 0);
  const StaHandle handle = StaCreateFile(2, 1, path.c_str());
  ASSERT_NE(handle, 0);
  ExpectCells(ReadCells(handle), {{M, M}});
  StaCloseFile(handle);
  EXPECT_EQ(NamesOnDisk(path), (std::vector<std::string>{"VAR1", "VAR2"}));

  WriteBytes(Path("text.sta"), std::vector<std::byte>(10, std::byte{'x'}));
  EXPECT_EQ(StaCloseFile(StaCreateFile(1, 0, Path("text.sta").c_str())), 0);
  EXPECT_EQ(NamesOnDisk(Path("text.sta")), std::vector<std::string>{"VAR1"});
  EXPECT_EQ(FilesInFolder().size(), 2u) << "no temporary file is left behind";
}

TEST_F(StatfileTest, CreateWithBadCountsLeavesTheExistingFile) {
  const fs::path path = Path("keep.sta");
  ASSERT_EQ(StaCloseFile(CreateWith(path, kStartNames, kStartCells)), 0);
  EXPECT_EQ(StaCreateFile(0, 1, path.c_str()), 0);
  EXPECT_EQ(StaCreateFile(-1, 1, path.c_str()), 0);
  EXPECT_EQ(StaCreateFile(1, -1, path.c_str()), 0);
  EXPECT_EQ(NamesOnDisk(path), kStartNames);
}

TEST_F(StatfileTest, CreateThroughASymbolicLinkReplacesItsTarget) {
  ASSERT_EQ(StaCloseFile(CreateWith(Path("real.sta"), kStartNames, kStartCells)), 0);
  fs::create_symlink("real.sta", Path("link.sta"));
  EXPECT_EQ(StaCloseFile(StaCreateFile(1, 0, Path("link.sta").c_str())), 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.sta")));
  EXPECT_EQ(NamesOnDisk(Path("real.sta")), std::vector<std::string>{"VAR1"});
}

// --- One handle per file, across handles and processes ---

TEST_F(StatfileTest, OpenFileIsLockedWithinTheProcess) {
  const fs::path path = Path("locked.sta");
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  ASSERT_NE(handle, 0);
  const fs::path sameFileElsewhere = Path(".") / "locked.sta";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(StaOpenFile(path.c_str()), 0);
    EXPECT_EQ(StaOpenFile(sameFileElsewhere.c_str()), 0);
    EXPECT_EQ(StaCreateFile(1, 1, path.c_str()), 0);
    // The second round runs on the file that a layout change wrote beside the first.
    ASSERT_EQ(StaAddVars(handle, 2, 1), 0);
  }
  ExpectCells(ReadCells(handle), {{1, 2, M, M}, {3, 4, M, M}, {5, 6, M, M}});
  ASSERT_EQ(StaCloseFile(handle), 0);
  const StaHandle reopened = StaOpenFile(path.c_str());
  EXPECT_NE(reopened, 0);
  StaCloseFile(reopened);
}

TEST_F(StatfileTest, OpenFileIsLockedAgainstOtherProcesses) {
  const fs::path path = Path("locked.sta");
  const auto otherProcessIsRefused = [&] {
    return InChildProcess([&] {
      const bool refused = StaOpenFile(path.c_str()) == 0 && StaCreateFile(1, 1, path.c_str()) == 0;
      return refused ? 0 : 1;
    });
  };
  const StaHandle handle = CreateWith(path, kStartNames, kStartCells);
  EXPECT_EQ(otherProcessIsRefused(), 0);
  ASSERT_EQ(StaAddVars(handle, 2, 1), 0);
  EXPECT_EQ(otherProcessIsRefused(), 0);
  ASSERT_EQ(StaDeleteCases(handle, 1, 1), 0);
  EXPECT_EQ(otherProcessIsRefused(), 0);
  ASSERT_EQ(StaCloseFile(handle), 0);

  EXPECT_EQ(InChildProcess([&] {
              const StaHandle opened = StaOpenFile(path.c_str());
              return opened != 0 && StaGetNCases(opened) == 2 && StaCloseFile(opened) == 0 ? 0 : 1;
            }),
            0);
}

// --- A writer killed with SIGKILL ---

// The killed process reports each finished call through a pipe; whatever it reported must be in
// the file, and the file must open.
class KilledWriterTest : public StatfileTest, public testing::WithParamInterface<int> {};

double CellValue(int caseNo, int var) { return caseNo * 1000.0 + var + 0.25; }

TEST_P(KilledWriterTest, LosesNoReportedMeasurement) {
  constexpr int kVars = 4;
  constexpr int kCallsPerCase = kVars + 1;
  const fs::path path = Path("result.sta");
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(reports[0]);
    const StaHandle handle = StaCreateFile(kVars, 1, path.c_str());
    for (std::uint32_t done = 0;; ++done) {
      const int caseNo = int(done / kCallsPerCase) + 1;
      const int call = int(done % kCallsPerCase);
      const StaStatus status =
          call < kVars ? StaSetData(handle, std::int16_t(call + 1), caseNo, CellValue(caseNo, call + 1))
                       : StaAddCases(handle, caseNo, 1);
      if (status != 0 || handle == 0) ::_exit(1);
      const std::uint32_t finished = done + 1;
      if (::write(reports[1], &finished, sizeof finished) != sizeof finished) ::_exit(1);
    }
  }
  ::close(reports[1]);
  std::uint32_t finished = 0;
  std::uint32_t report = 0;
  while (finished < std::uint32_t(GetParam()) &&
         ::read(reports[0], &report, sizeof report) == sizeof report) {
    finished = report;
  }
  ::kill(pid, SIGKILL);
  while (::read(reports[0], &report, sizeof report) == sizeof report) finished = report;
  ::close(reports[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";

  const StaHandle handle = StaOpenFile(path.c_str());
  ASSERT_NE(handle, 0);
  const int fullCases = int(finished / kCallsPerCase);
  ASSERT_GE(StaGetNCases(handle), fullCases + 1);
  for (int c = 1; c <= fullCases + 1; ++c) {
    const int setVars = c <= fullCases ? kVars : int(finished % kCallsPerCase);
    for (int v = 1; v <= setVars; ++v) {
      double value = 0;
      ASSERT_EQ(StaGetData(handle, std::int16_t(v), c, &value), 0);
      ASSERT_EQ(value, CellValue(c, v)) << "case " << c << ", variable " << v;
    }
  }
  StaCloseFile(handle);
}

INSTANTIATE_TEST_SUITE_P(AfterCalls, KilledWriterTest, testing::Values(1, 4, 5, 10241, 30000, 100000));

// A process killed while it adds variables to a large file leaves the file as it was before or
// after that call, never in between.
class KilledRewriteTest : public StatfileTest, public testing::WithParamInterface<int> {};

TEST_P(KilledRewriteTest, LeavesTheOldOrTheNewFileWhole) {
  constexpr int kVars = 4;
  constexpr int kCases = 250000;  // 8 MB: the rewrite takes a while
  const fs::path path = Path("design.sta");
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(reports[0]);
    const StaHandle handle = StaCreateFile(kVars, kCases, path.c_str());
    for (int c = 1; c <= kCases; ++c) {
      for (int v = 1; v <= kVars; ++v) StaSetData(handle, std::int16_t(v), c, CellValue(c, v));
    }
    for (std::uint32_t added = 0;; ++added) {
      if (::write(reports[1], &added, sizeof added) != sizeof added) ::_exit(1);
      if (StaAddVars(handle, std::int16_t(kVars + added), 1) != 0) ::_exit(1);
    }
  }
  ::close(reports[1]);
  std::uint32_t started = 0;
  ASSERT_EQ(::read(reports[0], &started, sizeof started), sizeof started);
  ::usleep(useconds_t(GetParam()));
  ::kill(pid, SIGKILL);
  while (::read(reports[0], &started, sizeof started) == sizeof started) {
  }
  ::close(reports[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";

  const StaHandle handle = StaOpenFile(path.c_str());
  ASSERT_NE(handle, 0);
  EXPECT_EQ(StaGetNCases(handle), kCases);
  const int vars = StaGetNVars(handle);
  EXPECT_GE(vars, kVars + int(started));
  EXPECT_LE(vars, kVars + int(started) + 1);
  for (int c = 1; c <= kCases; ++c) {
    for (int v = 1; v <= vars; ++v) {
      double value = 0;
      StaGetData(handle, std::int16_t(v), c, &value);
      if (v <= kVars) {
        ASSERT_EQ(value, CellValue(c, v)) << "case " << c << ", variable " << v;
      } else {
        ASSERT_TRUE(std::isnan(value)) << "case " << c << ", variable " << v;
      }
    }
  }
  StaCloseFile(handle);
}

INSTANTIATE_TEST_SUITE_P(AfterMicroseconds, KilledRewriteTest,
                         testing::Values(0, 300, 1000, 3000, 10000, 200000));

}  // namespace
