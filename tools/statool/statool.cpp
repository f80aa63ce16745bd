#include "statool/statool.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "statfile/data_file.h"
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

std::string Reason(StaError error, const std::string& detail) {
  std::string reason = StaErrorMessage(StaStatus(error));
  if (!detail.empty()) reason += " (" + detail + ")";
  return reason;
}

void Dump(const std::string& path, std::ostream& out) {
  // Read-only: a dump needs no lock beyond the moment of reading, and works on read-only media.
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  if (const StaError error = statfile::DataFile::Open(path, statfile::Access::ReadOnly, file, detail);
      error != StaError::kOk) {
    throw StatoolError("cannot open " + Quoted(path) + ": " + Reason(error, detail));
  }
  const statfile::Dataset& data = file->Data();
  std::string line;
  for (std::size_t v = 0; v < data.columns.size(); ++v) {
    line += (v > 0 ? "," : "") + QuoteField(data.columns[v].name);
  }
  out << line << '\n';
  for (std::int32_t c = 0; c < data.caseCount; ++c) {
    line.clear();
    for (std::size_t v = 0; v < data.columns.size(); ++v) {
      const statfile::Column& column = data.columns[v];
      line += v > 0 ? "," : "";
      line += column.kind == statfile::ColumnKind::Number ? FormatNumber(column.numbers[std::size_t(c)])
                                                          : QuoteField(column.texts[std::size_t(c)]);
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

  statfile::Dataset data;
  data.caseCount = std::int32_t(table.RowCount());
  for (std::size_t v = 0; v < table.names.size(); ++v) {
    statfile::Column column;
    column.name = table.names[v];
    column.numbers.resize(table.RowCount());
    for (std::size_t c = 0; c < table.RowCount(); ++c) column.numbers[c] = table.cells[c * table.names.size() + v];
    data.columns.push_back(std::move(column));
  }
  std::unique_ptr<statfile::DataFile> file;
  std::string detail;
  StaError error = statfile::DataFile::Create(staPath, std::move(data), file, detail);
  if (error == StaError::kOk) {
    error = file->Close();
    detail = file->Detail();
  }
  if (error == StaError::kNotFound) throw StatoolError("cannot create " + Quoted(staPath) + ": no such folder");
  if (error != StaError::kOk) throw StatoolError("cannot create " + Quoted(staPath) + ": " + Reason(error, detail));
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
