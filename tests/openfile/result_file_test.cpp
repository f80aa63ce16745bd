// Single-measurement mode's file work without a window: a measurement the disk refuses is
// reported and leaves the file as its last commit left it, and a design file in the slot is
// never written or shortened.
#include "openfile/result_file.h"

#include <gtest/gtest.h>

#include "statfile/statfile_internal.h"
#include "statfile/statfile.h"
#include "support/design_files.h"
#include "support/full_disk.h"
#include "support/readstat.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

using Values = std::vector<double>;

// With a model of its own for each student, every result file carries the student's code in its
// label where the format has one; without, no label is written, as before.
TEST(ResultFile, RecordsTheStudentsCodeInTheFileLabel) {
  const struct {
    const char* file;
    const char* code;
    const char* label;
    const char* fingerprint = "";
  } cases[] = {
      {"eredmeny.sta", "ABC123", "Hallgatói kód: ABC123"}, {"eredmeny.sav", "ABC123", "Hallgatói kód: ABC123"},
      {"eredmeny.dta", "ABC123", "Hallgatói kód: ABC123"}, {"eredmeny.csv", "ABC123", ""},
      {"kozos.sta", "", ""},
      // The build's fingerprint beside the code, for the teacher to tell builds apart.
      {"ujabb.sta", "ABC123", "Hallgatói kód: ABC123 (program: 0a1b2c3d)", "0a1b2c3d"},
      {"ujabb.sav", "ABC123", "Hallgatói kód: ABC123 (program: 0a1b2c3d)", "0a1b2c3d"},
  };
  for (const auto& c : cases) {
    if (RefusedWithoutReadStat(c.file)) continue;
    const TempDir dir;
    OpenFileSlot slot;
    ASSERT_EQ(CreateResultFileAt(slot, dir.File(c.file), 3, c.code, '.', c.fingerprint).outcome, OpenOutcome::Opened)
        << c.file;
    ASSERT_EQ(RecordMeasurement(slot, Values{10, 250, 50}, 1.5), RecordOutcome::Recorded) << c.file;
    CloseSlot(slot);
    std::unique_ptr<statfile::DataFile> file;
    std::string detail;
    ASSERT_EQ(statfile::DataFile::Open(dir.File(c.file), statfile::Access::ReadOnly, file, &detail), StaError::kOk)
        << c.file << detail;
    EXPECT_EQ(file->Data().fileLabel, c.label) << c.file;
    EXPECT_EQ(file->CaseCount(), 1) << c.file;  // the measurement; the empty last case removed
  }
}

TEST(ResultFile, AMeasurementTheDiskRefusesIsReportedAndRolledBack) {
  TempDir dir;
  const std::string path = dir.File("r.sta");
  OpenFileSlot slot;
  ASSERT_EQ(CreateResultFileAt(slot, path, 3, {}, '.').outcome, OpenOutcome::Opened);
  ASSERT_EQ(RecordMeasurement(slot, Values{10, 250, 50}, 1.5), RecordOutcome::Recorded);
  {
    FullDisk full;  // the change is made in memory and fails at its commit
    EXPECT_EQ(RecordMeasurement(slot, Values{20, 300, 60}, 2.5), RecordOutcome::WriteFailed);
  }
  const auto message = MessageFor(RecordOutcome::WriteFailed);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->icon, MessageIcon::Exclamation);

  // Nothing of the refused measurement stays, in the open file or on disk: the next one takes
  // its place, after the empty case that was last before it.
  EXPECT_EQ(StaGetNCases(slot.DataFileHandle), 2);
  ASSERT_EQ(RecordMeasurement(slot, Values{30, 400, 70}, 3.5), RecordOutcome::Recorded);
  CloseSlot(slot);
  const FileContents file = ReadDataFile(path);
  EXPECT_EQ(file.names, (std::vector<std::string>{"X1", "X2", "X3", "EREDMENY"}));
  EXPECT_EQ(file.cases, (std::vector<Values>{{10, 250, 50, 1.5}, {30, 400, 70, 3.5}}));
}

TEST(ResultFile, ADesignFileInTheSlotComesOutByteForByte) {
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  WriteDataFile(path, {"A", "B", "C"}, {{11, 21, 31}, {12, 22, 32}});
  const std::string before = FileBytes(path);

  OpenFileSlot slot;
  ASSERT_EQ(OpenDesignFile(slot, path, '.').outcome, OpenOutcome::Opened);
  slot.DataFileOpen = true;  // as a validated design
  EXPECT_EQ(RecordMeasurement(slot, Values{1, 2, 3}, 4), RecordOutcome::NoResultFile);
  EXPECT_EQ(CreateResultFileAt(slot, dir.File("r.sta"), 3, {}, '.').outcome, OpenOutcome::AlreadyOpen);
  CloseSlot(slot);
  EXPECT_FALSE(slot.DataFileOpen);
  EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
}  // namespace meresszim
