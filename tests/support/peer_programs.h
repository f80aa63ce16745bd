// Running the programs nobody here wrote that tests compare us with: pandas, PSPP and
// LibreOffice.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace meresszim {

// Debian's python3-pandas belongs to the system's interpreter, which a user's PATH may hide.
inline std::string Python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

// Runs a shell command quietly; true when it succeeded.
inline bool Runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool HasPandas() { return Runs(Python() + " -c 'import pandas'"); }
inline bool HasPspp() { return Runs("pspp --version"); }

// The command that runs a Python script with its arguments; the script may import the shared
// pandas_files module of tests/support.
inline std::string PythonScript(const std::string& script, const std::string& arguments) {
  return std::string("PYTHONPATH=") + MERESSZIM_TEST_SUPPORT_DIR + " " + Python() + " " + script + " " +
         arguments;
}

// What a command printed, on both its outputs, and how it ended (0: it succeeded).
struct CommandOutput {
  int status = 0;
  std::string text;
};

// Runs a shell command with both its outputs going to the file `log`, and reads them back.
inline CommandOutput RunLogged(const std::string& command, const std::string& log) {
  const int status = std::system((command + " >" + log + " 2>&1").c_str());
  return {status, FileBytes(log)};
}

// Runs a PSPP syntax file in batch mode; true when it succeeded.
inline bool RunPspp(const std::string& syntax) { return Runs("pspp -b " + syntax); }

// Runs a PSPP syntax file with its output written as text to `listing`; true when it succeeded.
inline bool PsppListing(const std::string& syntax, const std::string& listing) {
  return Runs("pspp -b -O format=txt -o " + listing + " " + syntax);
}

// LibreOffice without its window; its tests run under a Hungarian locale, as a student's.
inline bool HasLibreOffice() { return Runs("soffice --version"); }
inline bool HasHungarianLocale() { return Runs("locale -a | grep -qix 'hu_HU.utf8'"); }

// Opens `input` in LibreOffice under hu_HU.UTF-8 with the import filter `infilter` (for CSV:
// "CSV:separator,quote,charset,first line", LibreOffice's numbers) and saves it as flat
// OpenDocument (.fods) into `folder`, with a profile of its own there; true when it succeeded.
inline bool LibreOfficeToFods(const std::string& input, const std::string& infilter, const std::string& folder) {
  return Runs("LANG=hu_HU.UTF-8 LC_ALL=hu_HU.UTF-8 HOME='" + folder + "' soffice --headless --norestore " +
              "-env:UserInstallation=file://" + folder + "/profile '--infilter=" + infilter +
              "' --convert-to fods --outdir '" + folder + "' '" + input + "'");
}

}  // namespace meresszim
