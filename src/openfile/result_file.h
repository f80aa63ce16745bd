// Single-measurement mode's result file without a window: its creation (closing it is
// CloseSlot's) and the recording of one measurement in it. Form1's handlers are thin over it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "openfile/file_change.h"
#include "openfile/open_file.h"

namespace meresszim {

// Creates the result file at `path` into the slot: factorCount + 1 named variables ("X1" …
// and "EREDMENY"), the student's code (when there is one) and one empty case, in one commit.
// Refused while a file is open. A CSV file is written in the dialect of the user's
// `decimalSeparator`.
OpenResult CreateResultFileAt(OpenFileSlot& slot, const std::string& path, int factorCount,
                              const std::string& studentCode, char decimalSeparator,
                              const std::string& fingerprint = {});

// Records the student's code (with a model of their own) and the build's fingerprint as the open
// file's label, "Hallgatói kód: ABC123 (program: 0a1b2c3d)", in `change`, so that the teacher can
// tell whose model and which build made the file. Nothing without a code.
FileChange& RecordStudentCode(FileChange& change, const std::string& studentCode,
                              const std::string& fingerprint = {});
inline constexpr const char* kStudentCodeLabelPrefix = "Hallgatói kód: ";
// A code other than `own` that the file's label names as the student whose model made its
// results; empty when it names none or only `own`. The label keeps one code, so a run under
// another code would take the results' origin away.
std::string OtherStudentCodeInLabel(std::int32_t handle, const std::string& own);
inline constexpr const char* kProgramFingerprintLabel = "program: ";

enum class RecordOutcome { Recorded, NoResultFile, WriteFailed };

// When the slot holds a result file, fills its empty last case with the factor values and the
// result and adds a new empty case, both in one change. A design file is never written.
RecordOutcome RecordMeasurement(OpenFileSlot& slot, std::span<const double> factorValues, double result);

std::optional<UserMessage> MessageFor(RecordOutcome outcome);

inline constexpr const char* kResultFileHint = "Fájl létrehozásához kattintson a Fájl megnyitása... gombra";

}  // namespace meresszim
