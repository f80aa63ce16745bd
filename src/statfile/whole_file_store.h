// One open exchange-format file (CSV, SPSS, Stata): held by a lock file while open, read whole
// into a Dataset when opened, and rewritten whole, durably and atomically, on every commit. A new
// file is held at once but first written at its first commit. A reader does not hold the file:
// it reads it once, whole, and refuses every commit.
// A commit first checks that the path still names the file we last read or wrote; if another
// program replaced, truncated or removed it meanwhile, the commit is refused with kFileChanged
// instead of overwriting that program's work. Formats that spreadsheets write (CSV, workbooks)
// are edited rather than written anew: their writer gets the file as it stands, and keeps all it
// holds beyond the values that changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "statfile/atomic_file.h"
#include "statfile/dataset.h"
#include "statfile/file_hold.h"
#include "statfile/formats.h"
#include "statfile/status.h"
#include "statfile/store.h"

namespace meresszim::statfile {

class WholeFileStore final : public Store {
 public:
  // Holds the file at `path` and reads it into `dataset`. For CSV, the separator already in
  // dataset.csvDialect decides when the file itself does not tell its dialect; a later Load reads
  // the file in the dialect it was last read or written in. On failure nothing is held and
  // `store` is left empty. A reader (Access::ReadOnly) refuses a file that a writer holds, as a
  // reader of the program's own files does.
  static StaError Open(const std::string& path, FileFormat format, std::unique_ptr<WholeFileStore>& store,
                       Dataset& dataset, std::string* detail, Access access = Access::ReadWrite);

  // Holds `path` for a new file of contents `dataset`, which replaces the file at the path (if
  // any) in one step at the first commit; a file that another program put there meanwhile (or
  // wrote to) stays, and the commit is refused with kFileChanged. CSV files are written in dataset.csvDialect. Contents an SPSS or
  // Stata file cannot hold are refused at once, as when such a file is opened.
  static StaError Create(const std::string& path, FileFormat format, const Dataset& dataset,
                         std::unique_ptr<WholeFileStore>& store, std::string* detail);

  // Writes `dataset` over the file: afterwards the disk holds either the old file or the new one
  // whole, never a mixture, and the new one survives a crash once this returns kOk.
  StaError Commit(const Dataset& dataset, std::string* detail);

  StaError Commit(const Dataset& data, const Changes&, std::string* detail) override {
    return Commit(data, detail);
  }
  StaError Load(Dataset& data, std::vector<std::int64_t>& ids, std::string* detail) override;
  StaError Close(std::string* detail) override;

  ~WholeFileStore() override = default;  // the hold goes with it
  WholeFileStore(const WholeFileStore&) = delete;
  WholeFileStore& operator=(const WholeFileStore&) = delete;

 private:
  WholeFileStore(std::string path, FileFormat format, Access access)
      : path_(std::move(path)), format_(format), access_(access) {}
  StaError Write(const Dataset& dataset, std::string_view original, std::string* detail);

  std::string path_;
  FileFormat format_;
  Access access_;
  FileHold hold_;
  FileIdentity identity_;             // of the file as we last read or wrote it
  CsvDialect dialect_;                // of the file as we last read or wrote it
  std::unique_ptr<Dataset> pending_;  // a created file's contents until its first commit
  bool replacing_ = false;            // with pending_: identity_ is the file it replaces
};

// Reads or writes a file of an exchange format without holding it: what a store does at each
// read and commit. `original`, when not empty, is the file being replaced as it was last read:
// a format that is edited in place (EditsInPlace) keeps from it everything the dataset does not
// change; the others ignore it. `rule` says what the commit may replace at `path`.
StaError ReadExchangeFile(const std::string& path, FileFormat format, Dataset& dataset, std::string* detail,
                          FileIdentity* identity = nullptr);
StaError WriteExchangeFile(const std::string& path, FileFormat format, const Dataset& dataset, std::string* detail,
                           FileIdentity* written = nullptr, std::string_view original = {},
                           const CommitRule& rule = {});

// Whether a rewrite of a file of `format` is an edit of the file as it stands.
bool EditsInPlace(FileFormat format) noexcept;

}  // namespace meresszim::statfile
