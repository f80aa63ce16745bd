// The program-wide state: the process model together with the session around it (the user's
// decimal separator, the one open data file, the design's first factor column and the last
// measurement). One instance is owned by the program and handed by reference to the windows
// and the series run; tests build their own.
#pragma once

#include <cstdint>
#include <string>

#include "model/process_model.h"
#include "openfile/open_file.h"

namespace meresszim {

// The first factor column that says the user cancelled the column dialog.
inline constexpr std::int16_t kColumnDialogCancelled = -9999;

struct Session {
  std::string DecimalSeparator;  // one character, empty until the main window has loaded
  OpenFileSlot Slot;             // the one open data file
  std::int16_t FirstFactorColumn = 0;
  double LastResult = 0.0;       // the last real measurement
};

struct ProgramState : ProcessModel, Session {};

}  // namespace meresszim
