// SPSS and Stata files through ReadStat: round trips over a table of datasets with everything the
// formats keep beside the values, names and contents each format refuses, and damaged files.
#include "statfile/readstat_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <limits>

#include "statfile/exchange_test_support.h"
#include "support/temp_dir.h"

namespace meresszim::statfile {
namespace {

using testing::kNaN;
using testing::MakeDataset;
using testing::Numbers;
using testing::Texts;

// Builds four cases that carry nearly everything a SAV file keeps beside the values: labels,
// formats, widths, measure and alignment, value labels for numbers and texts, discrete missing
// values and a range, a frequency weight, a file label and notes.
Dataset SpssDesign() {
  Column factor = Numbers("Homerseklet", {20.5, -9, 99.25, kNaN});
  factor.meta.label = "Hőmérséklet (°C)";
  factor.meta.format = "F8.3";
  factor.meta.displayWidth = 10;
  factor.meta.decimals = 3;
  factor.meta.measure = 3;    // scale
  factor.meta.alignment = 3;  // right
  // -9 is both value-labelled and declared missing, so a round trip must keep it in both lists,
  // since ExpectSameMetadata compares valueLabels and missingValues for SAV.
  factor.meta.valueLabels = {{-9, "nem mérték"}, {99.25, "túl meleg"}};
  factor.meta.missingValues = {-9};
  factor.meta.missingRange = std::make_pair(1000.0, 2000.0);
  Column run = Texts("Futas", {"első", "második", "", "negyedik"});
  run.meta.label = "A futás neve";
  run.meta.format = "A20";
  run.meta.storageWidth = 20;
  run.meta.displayWidth = 20;
  run.meta.measure = 1;  // nominal
  run.meta.alignment = 1;
  run.meta.textValueLabels = {{"első", "az első futás"}};
  run.meta.textMissingValues = {"?"};
  Column block = Numbers("Blokk", {1, 2, 2, 1});
  block.meta.frequencyWeight = true;
  block.meta.alignment = 2;  // centre
  // Extrem holds DBL_MAX / 2, the smallest denormal, negative zero and infinity. Half of DBL_MAX
  // is used because SpssHighestDouble shows that DBL_MAX itself is refused.
  Dataset dataset = MakeDataset({factor, run,
                                 Numbers("Extrem", {DBL_MAX / 2, std::numeric_limits<double>::denorm_min(),
                                                    -0.0, std::numeric_limits<double>::infinity()}),
                                 block});
  dataset.fileLabel = "Kísérleti terv";
  // The empty middle note must come back as an empty line, because notes are compared exactly.
  dataset.notes = {"A terv a 2026-os kísérlethez készült.", "", "Második sor."};
  return dataset;
}

// Builds the Stata counterpart: integer and float storage types, one value label set shared by two
// columns, and tagged missing values with labels for the tags.
Dataset StataDesign() {
  Column small = Numbers("kicsi", {1, 2, kNaN, -127});
  small.meta.numberStorage = NumberStorage::Int8;
  small.meta.label = "Kódolt szint";
  small.meta.format = "%8.0g";
  small.meta.valueLabelSet = "szintek";
  small.meta.valueLabels = {{1, "alacsony"}, {2, "magas"}};
  small.meta.taggedValueLabels = {{'a', "nem mérték"}};
  // One tag per case. 'a' sits on the third case, where the value is kNaN, and 'a' is the tag that
  // taggedValueLabels names.
  small.meta.missingTags = {0, 0, 'a', 0};
  Column shared = Numbers("masik", {2, 1, 1, kNaN});
  shared.meta.numberStorage = NumberStorage::Int16;
  shared.meta.valueLabelSet = "szintek";
  shared.meta.valueLabels = small.meta.valueLabels;
  shared.meta.taggedValueLabels = small.meta.taggedValueLabels;
  // This column's tag 'z' falls on its own kNaN in the fourth case, and no label exists for it.
  shared.meta.missingTags = {0, 0, 0, 'z'};
  Column wide = Numbers("egesz", {2147483620.0, -2147483647.0, 0, 5});
  wide.meta.numberStorage = NumberStorage::Int32;
  // 1152921504606846976 is 2^60, which a float holds exactly, so Float storage can return it
  // without rounding.
  Column single = Numbers("tort", {0.5, -1.25, 1152921504606846976.0, kNaN});
  single.meta.numberStorage = NumberStorage::Float;
  // 8.98e307 stays below DBL_MAX, which StataNumberBeyondItsRange shows is refused.
  Column precise = Numbers("pontos", {0.1, 1.0 / 3, -0.0, 8.98e307});
  precise.meta.format = "%10.4f";
  Dataset dataset = MakeDataset({small, shared, wide, single, precise, Texts("nev", {"a", "ő", "", "négy"})});
  dataset.fileLabel = "Kísérleti terv";
  dataset.notes = {"Első megjegyzés", "Második megjegyzés"};
  return dataset;
}

// A Stata file of `version` whose text column is `width` bytes wide in the file's encoding.
Dataset StataTextOfWidth(int version, int width, std::string text) {
  // With width 7, seven "õ" fill the column in Windows-1252, one byte each, but would take 14
  // bytes in UTF-8. For 118 and later the cases use four "õ" at width 9, which is 8 UTF-8 bytes.
  Column column = Texts("szoveg", {std::move(text), "a"});
  column.meta.storageWidth = width;
  Dataset dataset = MakeDataset({column});
  dataset.stataVersion = version;
  // The note also carries a non-ASCII character, so every version's encoding is tested on notes as
  // well as on cells.
  dataset.notes = {"Megjegyzés õ"};
  return dataset;
}

// The dataset is taken by value, so appending a result column leaves the design returned by
// SpssDesign or StataDesign unchanged for other cases.
Dataset WithColumn(Dataset dataset, Column column) {
  dataset.columns.push_back(std::move(column));
  return dataset;
}

// An Int8 column holding the fraction 1000.5. The round-trip test expects it to come back with
// Double storage.
Dataset Widened() {
  Column column = Numbers("kicsi", {1, 1000.5});
  column.meta.numberStorage = NumberStorage::Int8;
  return MakeDataset({column});
}

// One write-then-read case. On failure only the status and a part of the detail are checked.
struct RoundTripCase {
  const char* name;
  FileFormat format;
  Dataset dataset;
  StaError expected;            // of writing
  // An empty string is found in any detail, so cases that succeed need not set this.
  const char* detailNames = "";  // part of the detail on failure
};

// name64 and name32 are the longest names the cases accept. One more 'v' turns each into a
// kBadName case.
std::vector<RoundTripCase> RoundTripCases() {
  const std::string name64(64, 'v');
  const std::string name32(32, 'v');
  return {
      {"SpssDesignWithAllMetadata", FileFormat::Sav, SpssDesign(), StaError::kOk},
      {"SpssDesignWithAddedResult", FileFormat::Sav,
       WithColumn(SpssDesign(), Numbers("EREDMENY", {1, 2, 3, 4})), StaError::kOk},
      {"StataDesignWithAllMetadata", FileFormat::Dta, StataDesign(), StaError::kOk},
      {"StataDesignWithAddedResult", FileFormat::Dta,
       WithColumn(StataDesign(), Numbers("EREDMENY", {1, 2, 3, 4})), StaError::kOk},
      {"SpssLongestName", FileFormat::Sav, MakeDataset({Numbers(name64, {1})}), StaError::kOk},
      {"StataLongestName", FileFormat::Dta, MakeDataset({Numbers(name32, {1})}), StaError::kOk},
      {"SpssLongText", FileFormat::Sav, MakeDataset({Texts("T", {std::string(3000, 'x'), "y"})}),
       StaError::kOk},
      // Texts that fill the widest variable whole, and one of more than 36 segments.
      {"SpssLongestText", FileFormat::Sav, MakeDataset({Texts("T", {std::string(32766, 'x') + "y", "z"})}),
       StaError::kOk},
      {"SpssTextOfManySegments", FileFormat::Sav,
       MakeDataset({Texts("T", {std::string(9999, 'x') + "y", ""}), Texts("T1", {"a", "b"})}), StaError::kOk},
      {"SpssTextTooLong", FileFormat::Sav, MakeDataset({Texts("T", {std::string(32768, 'x')})}),
       StaError::kUnsupportedContent, "T holds a text longer than 32767 bytes"},
      // Stata text widths stay as the file counts them: Windows-1252 bytes before format 118.
      {"Stata114TextWidthKept", FileFormat::Dta, StataTextOfWidth(114, 7, "õõõõõõõ"), StaError::kOk},
      {"Stata115TextWidthKept", FileFormat::Dta, StataTextOfWidth(115, 7, "õõõõõõõ"), StaError::kOk},
      {"Stata117TextWidthKept", FileFormat::Dta, StataTextOfWidth(117, 7, "õõõõõõõ"), StaError::kOk},
      {"Stata118TextWidthKept", FileFormat::Dta, StataTextOfWidth(118, 9, "õõõõ"), StaError::kOk},
      {"Stata119TextWidthKept", FileFormat::Dta, StataTextOfWidth(119, 9, "õõõõ"), StaError::kOk},
      {"NoCases", FileFormat::Dta, MakeDataset({Numbers("X1", {}), Texts("T", {})}), StaError::kOk},
      {"StataIntegerColumnWidenedForAFraction", FileFormat::Dta, Widened(), StaError::kOk},
      {"SpssNameTooLong", FileFormat::Sav, MakeDataset({Numbers(name64 + "v", {1})}), StaError::kBadName,
       "vvvv"},
      {"StataNameTooLong", FileFormat::Dta, MakeDataset({Numbers(name32 + "v", {1})}), StaError::kBadName,
       "vvvv"},
      {"SpssNameStartsWithDigit", FileFormat::Sav, MakeDataset({Numbers("X1", {1}), Numbers("1X", {1})}),
       StaError::kBadName, "\"1X\""},
      {"StataNameWithSpace", FileFormat::Dta, MakeDataset({Numbers("a b", {1})}), StaError::kBadName,
       "\"a b\""},
      // A Stata file read with an empty name (ReadStat reads one) must not crash the writer.
      {"StataEmptyName", FileFormat::Dta, MakeDataset({Numbers("", {1, 2})}), StaError::kBadName,
       "without a name"},
      {"SpssEmptyName", FileFormat::Sav, MakeDataset({Numbers("X", {1}), Numbers("", {1})}),
       StaError::kBadName, "without a name"},
      {"StataInfinity", FileFormat::Dta,
       MakeDataset({Numbers("X", {std::numeric_limits<double>::infinity()})}), StaError::kUnsupportedContent,
       "X"},
      {"StataNumberBeyondItsRange", FileFormat::Dta, MakeDataset({Numbers("X", {DBL_MAX})}),
       StaError::kUnsupportedContent, "X"},
      {"StataTextTooLong", FileFormat::Dta, MakeDataset({Texts("T", {std::string(3000, 'x')})}),
       StaError::kUnsupportedContent, "T"},
      {"SpssLowestDouble", FileFormat::Sav, MakeDataset({Numbers("X", {-DBL_MAX})}),
       StaError::kUnsupportedContent, "X"},
      {"SpssHighestDouble", FileFormat::Sav, MakeDataset({Numbers("X", {DBL_MAX})}),
       StaError::kUnsupportedContent, "X"},
  };
}

// Compares only the metadata the given format keeps. Fields left zero or empty in the expected
// dataset are not checked, and the loop stops at the shorter of the two column lists.
void ExpectSameMetadata(const Dataset& expected, const Dataset& actual, FileFormat format) {
  EXPECT_EQ(expected.fileLabel, actual.fileLabel);
  EXPECT_EQ(expected.notes, actual.notes);
  // Reading back must report nothing as content a rewrite would lose.
  EXPECT_TRUE(actual.unkept.empty()) << UnkeptContentText(actual.unkept);
  for (std::size_t c = 0; c < expected.columns.size() && c < actual.columns.size(); ++c) {
    const ColumnMeta& want = expected.columns[c].meta;
    const ColumnMeta& got = actual.columns[c].meta;
    SCOPED_TRACE(expected.columns[c].name);
    EXPECT_EQ(want.label, got.label);
    if (!want.format.empty()) {
      EXPECT_EQ(want.format, got.format);
    }
    EXPECT_EQ(want.valueLabels, got.valueLabels);
    EXPECT_EQ(want.textValueLabels, got.textValueLabels);
    EXPECT_EQ(want.taggedValueLabels, got.taggedValueLabels);
    EXPECT_EQ(want.missingTags, got.missingTags);
    // Storage width is checked only for text columns whose width was set.
    if (expected.columns[c].kind == ColumnKind::Text && want.storageWidth > 0) {
      EXPECT_EQ(want.storageWidth, got.storageWidth);
    }
    // SAV keeps weights, alignment, display width, measure and missing values. Stata instead keeps
    // storage types and the name of the value label set.
    if (format == FileFormat::Sav) {
      EXPECT_EQ(want.frequencyWeight, got.frequencyWeight);
      if (want.alignment > 0) {
        EXPECT_EQ(want.alignment, got.alignment);
      }
      if (want.displayWidth > 0) {
        EXPECT_EQ(want.displayWidth, got.displayWidth);
      }
      if (want.measure > 0) {
        EXPECT_EQ(want.measure, got.measure);
      }
      EXPECT_EQ(want.missingValues, got.missingValues);
      EXPECT_EQ(want.missingRange, got.missingRange);
      EXPECT_EQ(want.textMissingValues, got.textMissingValues);
    } else {
      EXPECT_EQ(want.numberStorage, got.numberStorage);
      if (!want.valueLabelSet.empty()) {
        EXPECT_EQ(want.valueLabelSet, got.valueLabelSet);
      }
    }
  }
}

// Each case writes its own file in a fresh temporary directory. A refused write must name the
// offending column in the detail and leave no file behind.
TEST(ReadStatFileTest, RoundTripsKeepValuesAndMetadata) {
  const TempDir dir;
  for (const RoundTripCase& test : RoundTripCases()) {
    SCOPED_TRACE(test.name);
    const std::string path = dir.File(std::string(test.name) + (test.format == FileFormat::Sav ? ".sav" : ".dta"));
    std::string detail;
    ASSERT_EQ(WriteReadStatFile(path, test.format, test.dataset, &detail), test.expected) << detail;
    if (test.expected != StaError::kOk) {
      EXPECT_NE(detail.find(test.detailNames), std::string::npos) << detail;
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    Dataset back;
    ASSERT_EQ(ReadReadStatFile(path, test.format, back, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(test.dataset, back);
    // This case is expected to change its storage from Int8 to Double, so the full metadata
    // comparison, which checks numberStorage for Stata, is skipped.
    if (std::string(test.name) == "StataIntegerColumnWidenedForAFraction") {
      EXPECT_EQ(back.columns[0].meta.numberStorage, NumberStorage::Double);
      continue;
    }
    ExpectSameMetadata(test.dataset, back, test.format);
  }
}

// Good SAV and Stata files are written first, then read under the wrong format and cut short, so
// the damage falls on real layouts.
TEST(ReadStatFileTest, DamagedFilesAreRefusedWithoutCrashing) {
  const TempDir dir;
  struct Source {
    FileFormat format;
    std::string bytes;
  };
  std::vector<Source> sources;
  for (const FileFormat format : {FileFormat::Sav, FileFormat::Dta}) {
    const std::string path = dir.File(format == FileFormat::Sav ? "good.sav" : "good.dta");
    ASSERT_EQ(WriteReadStatFile(path, format, format == FileFormat::Sav ? SpssDesign() : StataDesign(), nullptr),
              StaError::kOk);
    sources.push_back({format, FileBytes(path)});
  }
  struct DamagedCase {
    std::string name;
    FileFormat format;
    std::string bytes;
    StaError expected;
  };
  // sources[0] holds the SAV bytes and sources[1] the Stata bytes. A good file read as the other
  // format is not a data file, while a bare signature is a damaged one.
  std::vector<DamagedCase> cases = {
      {"EmptySpss", FileFormat::Sav, "", StaError::kNotDataFile},
      {"EmptyStata", FileFormat::Dta, "", StaError::kNotDataFile},
      {"CsvNamedSpss", FileFormat::Sav, "a,b\n1,2\n", StaError::kNotDataFile},
      {"SpssNamedStata", FileFormat::Dta, sources[0].bytes, StaError::kNotDataFile},
      {"StataNamedSpss", FileFormat::Sav, sources[1].bytes, StaError::kNotDataFile},
      {"SpssSignatureOnly", FileFormat::Sav, "$FL2", StaError::kCorrupt},
      {"StataSignatureOnly", FileFormat::Dta, "<stata_dta>", StaError::kCorrupt},
  };
  for (const Source& source : sources) {
    const char* kind = source.format == FileFormat::Sav ? "Spss" : "Stata";
    // Each good file is cut at 20 bytes, at 200 bytes and at half its size, and every cut must
    // read as kCorrupt.
    for (const std::size_t cut : {std::size_t(20), std::size_t(200), source.bytes.size() / 2}) {
      cases.push_back({std::string(kind) + "CutAt" + std::to_string(cut), source.format, source.bytes.substr(0, cut),
                       StaError::kCorrupt});
    }
  }
  for (const DamagedCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Every damaged input goes under the same name, so the outcome depends on the bytes and the
    // requested format, not on the file's extension.
    const std::string path = dir.MakeFile("Adatok/damaged", test.bytes);
    Dataset dataset;
    std::string detail;
    EXPECT_EQ(ReadReadStatFile(path, test.format, dataset, &detail), test.expected) << detail;
    // Every refusal must say why.
    EXPECT_FALSE(detail.empty());
  }
}

// A path that was never created must give kNotFound, not one of the statuses for a damaged file.
TEST(ReadStatFileTest, MissingFileIsNotFound) {
  const TempDir dir;
  Dataset dataset;
  EXPECT_EQ(ReadReadStatFile(dir.File("nincs.sav"), FileFormat::Sav, dataset, nullptr), StaError::kNotFound);
}

// Inputs the fuzzer keeps (a selector byte, then the file): each is read without reading past
// what ReadStat hands over (the sanitizer build watches) and either gives cells or a status.
TEST(ReadStatFileTest, InputsThatOnceFoundFaultsReadSafely) {
  const TempDir dir;
  // The directory comes from the build through READSTAT_CORPUS_DIR. Every file in it is one kept
  // input, and an empty one fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(READSTAT_CORPUS_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = FileBytes(entry.path().string());
    ASSERT_FALSE(bytes.empty());
    // The lowest bit of the selector byte picks the format: odd means Stata, even means SAV. The
    // bytes after the selector become the file.
    const FileFormat format = bytes[0] & 1 ? FileFormat::Dta : FileFormat::Sav;
    const std::string path = dir.File(format == FileFormat::Dta ? "in.dta" : "in.sav");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(1);
    Dataset dataset;
    std::string detail;
    const StaError status = ReadReadStatFile(path, format, dataset, &detail);
    // Any other status, such as kNotFound, fails the test along with its message.
    EXPECT_TRUE(status == StaError::kOk || status == StaError::kCorrupt || status == StaError::kNotDataFile ||
                status == StaError::kUnsupportedContent)
        << StaErrorMessage(StaStatus(status)) << ": " << detail;
  }
}

// Stata characteristics other than the notes, which ReadStat's reader skips, are named as what
// a rewrite would lose: a file's own and a variable's, in the old format and in the new ones.
// A document line longer than SPSS's 80 bytes (a line of another encoding that grew in UTF-8)
// goes on in the next line, cut between characters: nothing of it is lost.
TEST(ReadStatFileTest, SpssDocumentLinesLongerThanSpssKeepsGoOnInTheNext) {
  // 79 bytes of 'a' followed by "ő", which is two bytes in UTF-8, would put that character on
  // bytes 80 and 81. So the first line comes back as the 79 a's and "őbc" as a line of its own.
  // The 80 'n's fill one line exactly and stay whole.
  const TempDir dir;
  const std::string path = dir.File("dokumentum.sav");
  Dataset dataset = MakeDataset({Numbers("X", {1})});
  const std::string accented = std::string(79, 'a') + "őbc";  // "ő" would straddle byte 80
  dataset.notes = {accented, std::string(80, 'n')};
  std::string detail;
  ASSERT_EQ(WriteReadStatFile(path, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
  Dataset back;
  ASSERT_EQ(ReadReadStatFile(path, FileFormat::Sav, back, &detail), StaError::kOk) << detail;
  EXPECT_EQ(back.notes, (std::vector<std::string>{std::string(79, 'a'), "őbc", std::string(80, 'n')}));
}

// Each Stata version is written with two notes, checked to read back as notes, and then has them
// patched in the file so they no longer count as notes.
TEST(ReadStatFileTest, StataCharacteristicsBeyondTheNotesAreNamed) {
  const TempDir dir;
  for (const int version : {114, 115, 117, 118, 119}) {
    SCOPED_TRACE(version);
    const std::string path = dir.File("jellemzok.dta");
    Dataset dataset = StataTextOfWidth(version, 7, "abc");
    dataset.notes = {"árvíz", "második"};
    std::string detail;
    ASSERT_EQ(WriteReadStatFile(path, FileFormat::Dta, dataset, &detail), StaError::kOk) << detail;
    Dataset back;
    ASSERT_EQ(ReadReadStatFile(path, FileFormat::Dta, back, &detail), StaError::kOk) << detail;
    EXPECT_TRUE(back.unkept.empty()) << UnkeptContentText(back.unkept);
    EXPECT_EQ(back.notes, dataset.notes);

    // The first note becomes a characteristic of the variable, the second another of the file.
    std::string bytes = FileBytes(path);
    // The search expects "_dta" padded with zeros to this many bytes before the characteristic's
    // name: 129 for 118 and later, 33 before.
    const std::size_t metadata = version >= 118 ? 129 : 33;
    const std::size_t first = bytes.find(std::string("_dta") + std::string(metadata - 4, '\0') + "note1");
    ASSERT_NE(first, std::string::npos);
    // "_dta\0\0" becomes "nev\0\0\0", which has the same length. The file's layout and offsets
    // stay valid, and the characteristic now belongs to a variable named nev.
    bytes.replace(first, 6, std::string("nev\0\0\0", 6));
    const std::size_t second = bytes.find("note2", first);
    ASSERT_NE(second, std::string::npos);
    // "note2" becomes "forra", which is also five bytes, so the second entry stays a
    // characteristic of the file but is no longer a note.
    bytes.replace(second, 5, "forra");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(ReadReadStatFile(path, FileFormat::Dta, back, &detail), StaError::kOk) << detail;
    // Both patched characteristics are reported together in one unkept entry, in the order they
    // appear in the file.
    ASSERT_EQ(back.unkept.size(), 1u);
    EXPECT_EQ(back.unkept[0].kind, StaUnkeptKind::kCharacteristics);
    EXPECT_EQ(back.unkept[0].names, (std::vector<std::string>{"nev[note1]", "_dta[forra]"}));
  }
}

// At a few SPSS widths (252 × k bytes, such as 32,760) ReadStat's reader cuts a text that fills
// the variable whole by one byte. Ours are written one byte wider when a text would be at risk,
// and come back whole.
TEST(ReadStatFileTest, SpssTextsAtWidthsReadStatCutsComeBackWhole) {
  const TempDir dir;
  // 32760 is 252 × 130 and 22680 is 252 × 90. 32759 is one byte short of the wider width.
  for (const std::size_t length : {std::size_t(32760), std::size_t(32759), std::size_t(22680)}) {
    SCOPED_TRACE(length);
    // The text ends in 'y', so a final byte lost on reading shows up as a difference from the
    // written cell.
    Column column = Texts("T", {std::string(length - 1, 'x') + "y", "z"});
    // Below 32000 the width equals the text's length. Above it the width is 32760, so the
    // 32759-byte text sits one byte short of filling its column.
    column.meta.storageWidth = int(length < 32000 ? length : 32760);
    const Dataset dataset = MakeDataset({column});
    const std::string path = dir.File("szeles.sav");
    std::string detail;
    ASSERT_EQ(WriteReadStatFile(path, FileFormat::Sav, dataset, &detail), StaError::kOk) << detail;
    Dataset back;
    ASSERT_EQ(ReadReadStatFile(path, FileFormat::Sav, back, &detail), StaError::kOk) << detail;
    testing::ExpectSameCells(dataset, back);
  }
}

}  // namespace
}  // namespace meresszim::statfile
