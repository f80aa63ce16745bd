// Single-measurement mode's file work without a window: what happens when the library
// refuses a write, and that a design file in the slot is never written or shortened.
#include "openfile/result_file.h"

#include <gtest/gtest.h>

#include "support/shipped_model.h"
#include "statfile/statfile.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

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
