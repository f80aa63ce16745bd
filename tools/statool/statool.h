// statool, the data-file tool for developers and teachers:
//   statool dump FILE.sta            the file as CSV on standard output
//   statool import IN.csv OUT.sta    a data file from a CSV with a header row
// The commands live here, apart from main(), so that tests run them in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace meresszim::statool {

// Writes the variable names and then one line per case, comma-separated with decimal points;
// a missing value is an empty field. Throws StatoolError.
void Dump(const std::string& path, std::ostream& out);

// Reads the whole CSV before anything is written, so a bad input leaves `staPath` as it was, and
// the data file appears only when complete. Throws StatoolError.
void Import(const std::string& csvPath, const std::string& staPath);

// Runs a command line (without the program name). Returns the exit status: 0 on success, 1 when
// the command failed (the reason on `err`), 2 for a wrong command line.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace meresszim::statool
