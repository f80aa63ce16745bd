// The student's code, remembered for the user account in the registry's current-user part, so
// that the program asks for it once per account and the series runner finds it.
#pragma once

#include <string>

#include "platform/registry.h"

namespace meresszim {

inline constexpr char kStudentCodeRegistryKey[] = "Software\\Meresszim";
inline constexpr char kStudentCodeRegistryValue[] = "HallgatoiKod";

// The remembered code, normalised; empty when none is remembered or it is not a code.
std::string RememberedStudentCode(Registry& registry);

// false when the registry cannot be written (the code is then asked again next time).
bool RememberStudentCode(Registry& registry, const std::string& code);

}  // namespace meresszim
