// Single-measurement mode's file work without a window: what happens when the library
// refuses a write, and that a design file in the slot is never written or shortened.
#include "datafile/result_file.h"

#include <gtest/gtest.h>

#include "support/shipped_model.h"
#include "statfile/data_file.h"
#include "statfile/statfile.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

// With a model of its own for each student, every result file carries the student's code in its
// label where the format has one; without, no label is written, as before.
TEST(ResultFile, RecordsTheStudentsCodeInTheFileLabel) {
  const struct {
    const char* file;
    const char* code;
    const char* label;
  } cases[] = {
      {"eredmeny.sta", "ABC123", "Hallgatói kód: ABC123"}, {"eredmeny.sav", "ABC123", "Hallgatói kód: ABC123"},
      {"eredmeny.dta", "ABC123", "Hallgatói kód: ABC123"}, {"eredmeny.csv", "ABC123", ""},
      {"kozos.sta", "", ""},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    ProgramState state = ShippedModel();
    state.StudentCode = c.code;
    ASSERT_EQ(CreateResultFileAt(state, dir.File(c.file)), CreateResultOutcome::Created) << c.file;
    ASSERT_EQ(TakeMeasurement(state), MeasurementOutcome::Measured) << c.file;
    CloseSlot(state.Slot);
    std::unique_ptr<statfile::DataFile> file;
    std::string detail;
    ASSERT_EQ(statfile::DataFile::Open(dir.File(c.file), statfile::Access::ReadOnly, file, detail), StaError::kOk)
        << c.file << detail;
    EXPECT_EQ(file->Data().fileLabel, c.label) << c.file;
    EXPECT_EQ(file->CaseCount(), 1) << c.file;  // the measurement; the empty last case removed
  }
}

TEST(ResultFile, AFailedWriteIsReportedNotSwallowed) {
  TempDir dir;
  ProgramState state = ShippedModel();
  ASSERT_EQ(CreateResultFileAt(state, dir.File("r.sta")), CreateResultOutcome::Created);
  StaCloseFile(state.Slot.DataFileHandle);  // the library now refuses every write through this handle
  EXPECT_EQ(TakeMeasurement(state), MeasurementOutcome::WriteFailed);
  const auto message = MessageFor(MeasurementOutcome::WriteFailed);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->icon, MessageIcon::Exclamation);
  EXPECT_NE(state.LastResult, 0.0);  // the measurement itself is still shown
}

TEST(ResultFile, ADesignFileInTheSlotComesOutByteForByte) {
  TempDir dir;
  const std::string path = dir.File("terv.sta");
  {
    const StaHandle h = StaCreateFile(3, 2, path.c_str());
    for (std::int16_t v = 1; v <= 3; ++v)
      for (std::int32_t c = 1; c <= 2; ++c) StaSetData(h, v, c, 10.0 * v + c);
    StaCloseFile(h);
  }
  const std::string before = FileBytes(path);

  ProgramState state = ShippedModel();
  state.Slot.DataFileHandle = StaOpenFile(path.c_str());
  state.Slot.DataFileOpen = true;
  state.Slot.DataFileKind = DataFileKindValue::DesignFile;
  EXPECT_EQ(TakeMeasurement(state), MeasurementOutcome::Measured);
  CloseSlot(state.Slot);
  EXPECT_FALSE(state.Slot.DataFileOpen);
  EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
}  // namespace meresszim
