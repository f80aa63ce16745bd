// Running the programs nobody here wrote that tests compare us with: pandas and PSPP.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace meresszim {

// Debian's python3-pandas belongs to the system's interpreter, which a user's PATH may hide.
inline std::string Python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

// Runs a shell command quietly; true when it succeeded.
inline bool Runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace meresszim
