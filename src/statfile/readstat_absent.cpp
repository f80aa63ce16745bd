// A build without ReadStat: SPSS and Stata files are refused with the reason, never taken for
// something else.
#include "statfile/readstat_file.h"

#include "statfile/formats.h"

namespace meresszim::statfile {

namespace {

constexpr const char* kReason =
    "ez a programváltozat ReadStat nélkül készült, ezért SPSS- és Stata-fájlokat nem kezel; "
    "használjon .sta vagy CSV fájlt";

}  // namespace

StaError ReadReadStatFile(const std::string&, FileFormat, Dataset&, std::string* detail, FileIdentity*) {
  return Fail(StaError::kUnsupportedContent, detail, kReason);
}

StaError CheckReadStatWritable(FileFormat, const Dataset&, std::string* detail) {
  return Fail(StaError::kUnsupportedContent, detail, kReason);
}

StaError WriteReadStatFile(const std::string&, FileFormat, const Dataset&, std::string* detail, FileIdentity*,
                           const CommitRule&) {
  return Fail(StaError::kUnsupportedContent, detail, kReason);
}

}  // namespace meresszim::statfile
