// One open data file: the object behind a handle, also used directly by statool, which needs the
// reasons for failures and whole names. Cells are read and written in place through the mapping;
// appending cases grows the file geometrically and publishes each new case by a single store of
// the case count; anything that moves records builds a new file and renames it over the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statfile/format.h"
#include "statfile/mapped_file.h"
#include "statfile/statfile.h"

namespace meresszim::statfile {

class StaFile final {
 public:
  // Writes the records of a new file (row-major, RecordSize() bytes per case).
  using RecordFiller = std::function<void(std::span<std::byte> records)>;

  static StaError Open(const std::string& path, std::unique_ptr<StaFile>& file);
  // A file of missing cells with the variables named "VAR1", "VAR2", ...
  static StaError Create(const std::string& path, std::int16_t varCount, std::int32_t caseCount,
                         std::unique_ptr<StaFile>& file);
  // A file with the given names and records; it replaces any file at `path` only when complete.
  static StaError Create(const std::string& path, std::vector<std::string> names, std::int32_t caseCount,
                         const RecordFiller& fill, std::unique_ptr<StaFile>& file);

  std::int16_t VarCount() const { return layout_.varCount; }
  std::int32_t CaseCount() const { return layout_.caseCount; }

  StaError AddVars(std::int16_t position, std::int16_t count);
  StaError AddCases(std::int32_t position, std::int32_t count);
  StaError DeleteCases(std::int32_t first, std::int32_t last);
  StaError SetVarName(std::int16_t var, std::string_view name);
  StaError GetVarName(std::int16_t var, std::string_view& name) const;
  StaError GetData(std::int16_t var, std::int32_t caseNo, double& value) const;
  StaError SetData(std::int16_t var, std::int32_t caseNo, double value);
  // Trims the room kept for further cases; the file stays open (and locked) until destroyed.
  StaError Trim();

 private:
  StaFile(std::string path, MappedFile file, Layout layout, std::vector<std::string> names);

  StaError CheckCell(std::int16_t var, std::int32_t caseNo) const;
  std::span<std::byte> Records(std::int32_t first, std::int32_t count) const;
  // Writes a file with the given names and case count beside this one, then renames it over.
  StaError Rewrite(std::vector<std::string> names, std::int32_t caseCount, const RecordFiller& fill);
  static StaError WriteNew(const std::string& path, const std::vector<std::string>& names,
                           std::int32_t caseCount, const RecordFiller& fill, MappedFile& file,
                           Layout& layout);

  std::string path_;
  MappedFile file_;
  Layout layout_;
  std::vector<std::string> names_;
  std::int64_t capacity_ = 0;  // whole records that fit in the file as it is
};

}  // namespace meresszim::statfile
