// Where an open file's contents live between commits. A DataFile holds the whole contents in
// memory and hands them to its store at each commit; the store makes them durable, all or
// nothing, in its format. A database file stores only what changed; an exchange-format file is
// written anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/status.h"

namespace meresszim::statfile {

// A writer holds the file from opening to closing; a reader only while it reads, and cannot commit.
enum class Access { ReadWrite, ReadOnly };

// What changed since the last commit, column by column, so that a store can write only that.
struct ColumnChange {
  std::int64_t id = 0;           // the column's identity in its file; never reused while it is open
  std::int32_t dirtyFirst = -1;  // first changed case, counted from 0; -1: no value changed
  std::int32_t dirtyLast = -1;   // last changed case, counted from 0
};

struct Changes {
  std::vector<ColumnChange> columns;  // one per column of the dataset, in its order
  bool variables = false;             // a name, the order or the set of columns changed
  bool label = false;                 // the file label changed
};

// The identities of `count` columns read from a file that keeps none of its own: 1, 2, 3, ...
inline std::vector<std::int64_t> SequentialIds(std::size_t count) {
  std::vector<std::int64_t> ids(count);
  std::iota(ids.begin(), ids.end(), std::int64_t{1});
  return ids;
}

class Store {
 public:
  virtual ~Store() = default;

  // Makes `data` the file's contents, durably and all or nothing. On failure the file keeps its
  // last committed contents; `detail` may say more than the status.
  virtual StaError Commit(const Dataset& data, const Changes& changes, std::string* detail) = 0;

  // The last committed contents, with the identity of each column (used after a failed commit or
  // an abandoned change).
  virtual StaError Load(Dataset& data, std::vector<std::int64_t>& ids, std::string* detail) = 0;

  // Releases the file, leaving nothing but the file itself. The store is unusable afterwards.
  virtual StaError Close(std::string* detail) = 0;
};

// The store of the existing file at `path`, in the format its extension names (.csv, .sav,
// .dta; anything else is one of our own data files), with its contents and their column
// identities. For a CSV file, the dialect already in data.csvDialect decides when the file does
// not show its own. A reader's store refuses every commit.
StaError OpenStore(const std::string& path, Access access, std::unique_ptr<Store>& store, Dataset& data,
                   std::vector<std::int64_t>& ids, std::string* detail);

// The store of a new file at `path` of contents `data` (columns of identities `ids`), in the
// format its extension names; it replaces any file there at the first commit.
StaError CreateStore(const std::string& path, const Dataset& data, const std::vector<std::int64_t>& ids,
                     std::unique_ptr<Store>& store, std::string* detail);

}  // namespace meresszim::statfile
