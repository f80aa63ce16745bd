// Single-measurement mode's result file without a window: its creation (closing it is
// CloseSlot's) and the recording of one measurement in it. Form1's handlers are thin over it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "openfile/open_file.h"

namespace meresszim {

// Creates the result file at `path` into the slot: factorCount + 1 named variables ("X1" …
// and "EREDMENY") and one empty case, in one commit. Refused while a file is open.
OpenResult CreateResultFileAt(OpenFileSlot& slot, const std::string& path, int factorCount);

enum class RecordOutcome { Recorded, NoResultFile, WriteFailed };

// When the slot holds a result file, fills its empty last case with the factor values and the
// result and adds a new empty case, both in one change. A design file is never written.
RecordOutcome RecordMeasurement(OpenFileSlot& slot, std::span<const double> factorValues, double result);

std::optional<UserMessage> MessageFor(RecordOutcome outcome);

inline constexpr const char* kResultFileHint = "Fájl létrehozásához kattintson a Fájl megnyitása... gombra";

}  // namespace meresszim
