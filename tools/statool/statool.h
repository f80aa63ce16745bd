// statool, the data-file tool for developers and teachers:
//   statool dump FILE                       the file as CSV on standard output
//   statool convert [--semicolon] [--drop-unkept] IN OUT
//                                           a file in another format, chosen by extension
// FILE, IN and OUT may be any format the data-file library reads: .sta, .csv, .sav, .dta.
// The commands live here, apart from main(), so that tests run them in-process.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace meresszim::statool {

// The one error of statool: a message fit for the user, place included where there is one.
class StatoolError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the variable names and then one line per case, comma-separated with decimal points;
// a missing value is an empty field, every number exact. Opens the file for reading only.
// Throws StatoolError.
void Dump(const std::string& path, std::ostream& out);

// Reads IN whole and writes OUT in the format its extension names, replacing any file there only
// when complete. A CSV output keeps the dialect of a CSV input; `semicolon` asks for the one
// that spreadsheets write under a Hungarian locale (';' and decimal commas). An input that holds
// what the output would not keep (Dataset::unkept) is refused unless `dropUnkept`. Throws
// StatoolError.
void Convert(const std::string& inPath, const std::string& outPath, bool semicolon, bool dropUnkept = false);

// Runs a command line (without the program name). Returns the exit status: 0 on success, 1 when
// the command failed (the reason on `err`), 2 for a wrong command line.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace meresszim::statool
