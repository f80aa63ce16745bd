// Single-measurement mode without a window: one measurement, recorded in the result file when
// one is open, and the result file's creation (closing it is CloseSlot's). Form1's handlers are
// thin over it.
#pragma once

#include <optional>
#include <string>

#include "openfile/open_file.h"
#include "model/program_state.h"

namespace meresszim {

enum class MeasurementOutcome { Measured, ZeroResults, WriteFailed };
enum class CreateResultOutcome { Created, OpenFailed, WriteFailed };

// Takes one non-zero measurement into LastResult and, when the slot holds a result file,
// fills its empty last case and adds a new empty case. A design file is never written.
MeasurementOutcome TakeMeasurement(ProgramState& state);

// Creates the result file at `path`: FactorCount + 1 named variables and one empty case.
CreateResultOutcome CreateResultFileAt(ProgramState& state, const std::string& path);

std::optional<UserMessage> MessageFor(MeasurementOutcome outcome);
std::optional<UserMessage> MessageFor(CreateResultOutcome outcome);

inline constexpr const char* kResultFileHint = "Fájl létrehozásához kattintson a Fájl megnyitása... gombra";

}  // namespace meresszim
