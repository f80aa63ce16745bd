#include "statool/statool.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "statfile/format.h"
#include "statfile/sta_file.h"
#include "statool/csv.h"

namespace meresszim::statool {
namespace {

constexpr const char* kUsage =
    "usage: statool dump FILE.sta\n"
    "       statool import IN.csv OUT.sta\n"
    "\n"
    "dump    prints the data file as CSV: comma-separated, decimal points, an empty\n"
    "        field for a missing value, every number exact.\n"
    "import  builds a data file from a CSV whose first line names the columns, either\n"
    "        comma-separated with decimal points or semicolon-separated with decimal\n"
    "        commas. Empty fields become missing values.\n";

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

void Dump(const std::string& path, std::ostream& out) {
  std::unique_ptr<statfile::StaFile> file;
  if (const StaError error = statfile::StaFile::Open(path, file); error != StaError::kOk) {
    throw StatoolError("cannot open " + Quoted(path) + ": " + StaErrorMessage(StaStatus(error)));
  }
  std::string line;
  for (std::int16_t v = 1; v <= file->VarCount(); ++v) {
    std::string_view name;
    file->GetVarName(v, name);
    line += (v > 1 ? "," : "") + QuoteField(name);
  }
  out << line << '\n';
  for (std::int32_t c = 1; c <= file->CaseCount(); ++c) {
    line.clear();
    for (std::int16_t v = 1; v <= file->VarCount(); ++v) {
      double value = 0;
      file->GetData(v, c, value);
      line += (v > 1 ? "," : "") + FormatNumber(value);
    }
    // A single missing value: an empty line would be skipped when the dump is imported.
    if (line.empty()) line = "\"\"";
    out << line << '\n';
  }
  if (!out.flush()) throw StatoolError("cannot write the output");
}

void Import(const std::string& csvPath, const std::string& staPath) {
  std::ifstream in(csvPath, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.is_open() || in.bad()) throw StatoolError("cannot read " + Quoted(csvPath));

  CsvTable table;
  try {
    table = ReadCsv(text);
  } catch (const StatoolError& error) {
    throw StatoolError(csvPath + ": " + error.what());
  }

  const auto fill = [&table](std::span<std::byte> records) {
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
      statfile::StoreCell(records.data() + i * statfile::kCellSize, table.cells[i]);
    }
  };
  std::unique_ptr<statfile::StaFile> file;
  const StaError error =
      statfile::StaFile::Create(staPath, table.names, std::int32_t(table.RowCount()), fill, file);
  if (error == StaError::kNotFound)
    throw StatoolError("cannot create " + Quoted(staPath) + ": no such folder");
  if (error != StaError::kOk) {
    throw StatoolError("cannot create " + Quoted(staPath) + ": " + StaErrorMessage(StaStatus(error)));
  }
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const bool dump = args.size() == 2 && args[0] == "dump";
  const bool import = args.size() == 3 && args[0] == "import";
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  if (!dump && !import) {
    err << kUsage;
    return 2;
  }
  try {
    if (dump) {
      Dump(args[1], out);
    } else {
      Import(args[1], args[2]);
    }
    return 0;
  } catch (const StatoolError& error) {
    err << "statool: " << error.what() << '\n';
  } catch (const std::bad_alloc&) {
    err << "statool: not enough memory\n";
  }
  return 1;
}

}  // namespace meresszim::statool
