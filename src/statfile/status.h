// The data-file library's status codes, limits and lock-owner record: the bottom of the library,
// included by its public header (statfile.h) and by every part of it, so that no part includes
// the public face.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using StaHandle = std::int32_t;  // 0: no file
using StaStatus = std::int16_t;  // 0: success, otherwise a StaError

enum class StaError : StaStatus {
  kOk = 0,
  kBadHandle,           // the handle was never issued or is closed
  kBadArgument,         // a null pointer or an empty path
  kBadVariable,         // a variable number or position outside the file's variables
  kBadCase,             // a case number or position outside the file's cases
  kBadCount,            // a count below 1, or a result beyond kStaMaxVars / kStaMaxCases
  kBadName,             // a name longer than kStaMaxNameBytes, not UTF-8, holding a NUL, or another variable's
  kNotFound,            // the file does not exist
  kLocked,              // the file is open through another handle or held by another program
  kNotDataFile,         // the file is not a data file of a format this library reads
  kUnsupportedVersion,  // a format version this library does not read
  kCorrupt,             // the file is damaged: it contradicts itself or ends too early
  kNoPermission,        // the operating system denies access to the file or its folder
  kDiskFull,            // no room left on the disk (or over the user's quota)
  kFileChanged,         // another program replaced, truncated or removed the file while it was open
  kTextVariable,        // the variable holds text, not numbers
  kUnsupportedContent,  // the file holds something this library cannot keep (named in the detail)
  kIo,                  // any other refusal of the operating system to read or write
  kOutOfMemory,
  kInternal,
};

// A short English text for a status; "unknown status" for a value outside StaError.
const char* StaErrorMessage(StaStatus status) noexcept;

inline constexpr std::int16_t kStaMaxVars = std::numeric_limits<std::int16_t>::max();
inline constexpr std::int32_t kStaMaxCases = std::numeric_limits<std::int32_t>::max();
inline constexpr int kStaMaxNameBytes = 255;   // a name is stored whole up to this length
inline constexpr int kStaNameBufferSize = 10;  // what StaGetVarName may write, NUL included

// A missing value reads as this NaN, so it fails every comparison and range test
// (test with std::isnan). New cells of new cases and new variables hold it; storing any NaN
// makes a cell missing.
inline constexpr double kStaMissing = std::numeric_limits<double>::quiet_NaN();

// What a spreadsheet's lock file beside a file records of the program that holds it
// (StaGetLockOwner; the library's lock files fill it too).
struct StaLockOwner {
  std::string lockFile;  // its path
  std::string user;      // as recorded, possibly empty
  std::string host;
  std::string since;         // the time it was taken, as the lock file spells it
  bool thisProgram = false;  // written by this program (in another window or a killed one)
};

// What an SPSS or Stata file holds that a rewrite through this library cannot write back
// (StaGetUnkeptContent): one entry per kind, with the names it concerns.
enum class StaUnkeptKind : std::uint8_t {
  kVariableRoles,         // SPSS roles other than Input (Target, Both, None, Partition, Split)
  kVariableAttributes,    // SPSS custom attributes of variables
  kFileAttributes,        // SPSS custom attributes of the file
  kMultipleResponseSets,  // SPSS multiple-response sets
  kVariableSets,          // SPSS variable sets
  kDateInfo,              // SPSS date variables of time series (DATE)
  kWriteFormats,          // SPSS write formats that differ from the print formats
  kCharacteristics,       // Stata characteristics other than the file's notes
  kOtherRecord,           // an SPSS record of a kind this library does not know (its subtype)
};

struct StaUnkeptContent {
  StaUnkeptKind kind = StaUnkeptKind::kOtherRecord;
  std::vector<std::string> names;  // variables, sets, attributes or record subtypes, as the file spells them
};
