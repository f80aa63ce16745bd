/*
 * Holds a data file mapped into memory: a header, a table of variable names and one fixed-size
 * record of cells per case, with `layout_` and `names_` kept in step with what the header says.
 * Changes that move records or need a bigger names region go through `Rewrite`, which builds a
 * whole new file beside the path with `WriteNew` and commits it in the path's place. Appending
 * cases, deleting trailing cases, editing cells and renaming into free room work in place on the
 * mapping. `capacity_` counts the records the mapping has room for, which can exceed the case
 * count until `Trim`.
 */
#include "statfile/sta_file.h"

#include <algorithm>
#include <utility>

namespace meresszim::statfile {
namespace {

// Appending grows the file at least to this many bytes of records beyond the last case, and at
// least doubles it, so that appending one case at a time costs amortised constant time.
constexpr std::uint64_t kMinimumGrowthBytes = 64 * 1024;

// Names follow the 1-based position a variable gets, e.g. 3 gives "VAR3".
std::string DefaultName(int number) { return "VAR" + std::to_string(number); }

}  // namespace

// `capacity_` is the number of whole records between the data region and the mapping's end, e.g.
// 1000 mapped bytes, data at 200 and 16-byte records give 50, rounded down.
StaFile::StaFile(std::string path, MappedFile file, Layout layout, std::vector<std::string> names)
    : path_(std::move(path)),
      file_(std::move(file)),
      layout_(layout),
      names_(std::move(names)),
      capacity_(std::int64_t((file_.Bytes().size() - layout_.dataOffset) / layout_.RecordSize())) {}

// The layout and names are read before a `StaFile` is made, so a file that fails `ReadLayout`
// yields no object and leaves `file` as it was.
StaError StaFile::Open(const std::string& path, std::unique_ptr<StaFile>& file) {
  const std::string resolved = MappedFile::Resolve(path);
  MappedFile opened;
  if (const StaError error = MappedFile::Open(resolved, opened); error != StaError::kOk) return error;
  Layout layout;
  std::vector<std::string> names;
  if (const StaError error = ReadLayout(opened.Bytes(), layout, names); error != StaError::kOk) return error;
  file.reset(new StaFile(resolved, std::move(opened), layout, std::move(names)));
  return StaError::kOk;
}

// A file of `varCount` variables named VAR1, VAR2 and so on, with every cell filled by
// `FillMissing`.
StaError StaFile::Create(const std::string& path, std::int16_t varCount, std::int32_t caseCount,
                         std::unique_ptr<StaFile>& file) {
  std::vector<std::string> names;
  for (int i = 1; i <= varCount; ++i) names.push_back(DefaultName(i));
  return Create(path, std::move(names), caseCount, FillMissing, file);
}

StaError StaFile::Create(const std::string& path, std::vector<std::string> names, std::int32_t caseCount,
                         const RecordFiller& fill, std::unique_ptr<StaFile>& file) {
  // Zero cases are accepted, but there must be at least one and at most `kStaMaxVars` names.
  if (names.empty() || names.size() > std::size_t(kStaMaxVars) || caseCount < 0) return StaError::kBadCount;
  if (!std::all_of(names.begin(), names.end(), IsValidName)) return StaError::kBadName;
  const std::string resolved = MappedFile::Resolve(path);
  // Held until the new file has replaced it, so nobody opens the old one in between.
  MappedFile existing;
  if (const StaError error = MappedFile::LockExisting(resolved, existing); error != StaError::kOk)
    return error;

  MappedFile created;
  Layout layout;
  if (const StaError error = WriteNew(resolved, names, caseCount, fill, created, layout);
      error != StaError::kOk) {
    return error;
  }
  // Only once the new file has taken the path does `file` get an object; any earlier failure
  // returns with `file` untouched.
  if (const StaError error = created.Commit(resolved); error != StaError::kOk) return error;
  file.reset(new StaFile(resolved, std::move(created), layout, std::move(names)));
  return StaError::kOk;
}

// Sizes the new file for exactly `caseCount` records, so a file it builds has no spare room, then
// writes the header and names table and hands the data region to `fill`.
StaError StaFile::WriteNew(const std::string& path, const std::vector<std::string>& names,
                           std::int32_t caseCount, const RecordFiller& fill, MappedFile& file,
                           Layout& layout) {
  MappedFile created;
  if (const StaError error = MappedFile::CreateBeside(path, created); error != StaError::kOk) return error;
  const std::vector<std::byte> table = EncodeNames(names);
  const Layout planned = PlanLayout(std::int16_t(names.size()), caseCount, table.size());
  if (const StaError error = created.Resize(planned.DataEnd(caseCount)); error != StaError::kOk) return error;
  const std::span<std::byte> bytes = created.Bytes();
  WriteHeader(bytes, planned);
  std::copy(table.begin(), table.end(), bytes.begin() + planned.namesOffset);
  fill(bytes.subspan(planned.dataOffset));
  file = std::move(created);
  layout = planned;
  return StaError::kOk;
}

// A failure before `Commit` returns with `file_`, `layout_` and `names_` unchanged, so callers may
// pass a filler that reads the current mapping. `capacity_` becomes `caseCount` because `WriteNew`
// leaves no spare room.
StaError StaFile::Rewrite(std::vector<std::string> names, std::int32_t caseCount, const RecordFiller& fill) {
  MappedFile rewritten;
  Layout layout;
  if (const StaError error = WriteNew(path_, names, caseCount, fill, rewritten, layout);
      error != StaError::kOk) {
    return error;
  }
  if (const StaError error = rewritten.CopyPermissions(file_); error != StaError::kOk) return error;
  if (const StaError error = rewritten.Commit(path_); error != StaError::kOk) return error;
  // The new file is locked already; dropping the old one releases only the replaced file.
  file_ = std::move(rewritten);
  layout_ = layout;
  names_ = std::move(names);
  capacity_ = caseCount;
  return StaError::kOk;
}

// Case numbers are 1-based: the span starts where case `first - 1` ends, so `Records(1, n)` starts
// at the first record.
std::span<std::byte> StaFile::Records(std::int32_t first, std::int32_t count) const {
  return file_.Bytes().subspan(layout_.DataEnd(first - 1), std::size_t(count) * layout_.RecordSize());
}

// `position` is the number of variables kept before the new ones, 0 putting them first; e.g.
// position 2, count 2 inserts VAR3 and VAR4 at indexes 2 and 3.
StaError StaFile::AddVars(std::int16_t position, std::int16_t count) {
  if (position < 0 || position > layout_.varCount) return StaError::kBadVariable;
  if (count < 1 || layout_.varCount + count > kStaMaxVars) return StaError::kBadCount;
  std::vector<std::string> names = names_;
  for (int i = 0; i < count; ++i) names.insert(names.begin() + position + i, DefaultName(position + i + 1));

  const std::span<const std::byte> old = Records(1, layout_.caseCount);
  const std::size_t oldRecord = layout_.RecordSize();
  const std::size_t before = std::size_t(position) * kCellSize;
  const std::size_t added = std::size_t(count) * kCellSize;
  // For each old record: its first `before` bytes, then `added` bytes of missing cells, then the
  // rest of it. With five cells per record, position 2 and count 1, that is two old cells, one
  // missing cell and three old cells.
  return Rewrite(std::move(names), layout_.caseCount, [&](std::span<std::byte> records) {
    std::byte* to = records.data();
    for (std::size_t from = 0; from < old.size(); from += oldRecord) {
      to = std::copy_n(old.data() + from, before, to);
      FillMissing({to, added});
      to = std::copy_n(old.data() + from + before, oldRecord - before, to + added);
    }
  });
}

// `position` is the number of cases kept before the new ones; inserting before the end rewrites
// the file, while appending at `position == caseCount` grows it in place.
StaError StaFile::AddCases(std::int32_t position, std::int32_t count) {
  if (position < 0 || position > layout_.caseCount) return StaError::kBadCase;
  if (count < 1 || std::int64_t(layout_.caseCount) + count > kStaMaxCases) return StaError::kBadCount;
  const std::int32_t caseCount = layout_.caseCount + count;

  if (position < layout_.caseCount) {
    const std::span<const std::byte> head = Records(1, position);
    const std::span<const std::byte> tail = Records(position + 1, layout_.caseCount - position);
    const std::size_t added = std::size_t(count) * layout_.RecordSize();
    return Rewrite(names_, caseCount, [&](std::span<std::byte> records) {
      std::byte* to = std::copy(head.begin(), head.end(), records.data());
      FillMissing({to, added});
      std::copy(tail.begin(), tail.end(), to + added);
    });
  }

  if (caseCount > capacity_) {
    const std::int64_t wanted =
        std::max({std::int64_t(caseCount), 2 * capacity_,
                  capacity_ + std::int64_t(kMinimumGrowthBytes / layout_.RecordSize()) + 1});
    const std::int64_t grown = std::min<std::int64_t>(wanted, kStaMaxCases);
    // When doubling a big file does not fit on the disk, the one step asked for may still fit.
    std::int64_t capacity = grown;
    StaError error = file_.Resize(layout_.DataEnd(grown));
    // Retried only when the first attempt asked for more than is needed; when it asked for exactly
    // `caseCount`, its error is returned.
    if (error != StaError::kOk && grown > caseCount) {
      capacity = caseCount;
      error = file_.Resize(layout_.DataEnd(caseCount));
    }
    if (error != StaError::kOk) return error;
    capacity_ = capacity;
  }
  // The new records are filled before the header's case count is raised to include them.
  FillMissing(Records(layout_.caseCount + 1, count));
  StoreCaseCount(file_.Bytes(), caseCount);
  layout_.caseCount = caseCount;
  return StaError::kOk;
}

// `first` and `last` are 1-based and inclusive; removing a trailing range changes only the case
// count and keeps `capacity_` as it was.
StaError StaFile::DeleteCases(std::int32_t first, std::int32_t last) {
  if (first < 1 || last < first || last > layout_.caseCount) return StaError::kBadCase;
  const std::int32_t caseCount = layout_.caseCount - (last - first + 1);
  if (last == layout_.caseCount) {
    // The records stay as spare room behind the last case until the file is closed.
    StoreCaseCount(file_.Bytes(), caseCount);
    layout_.caseCount = caseCount;
    return StaError::kOk;
  }
  const std::span<const std::byte> head = Records(1, first - 1);
  const std::span<const std::byte> tail = Records(last + 1, layout_.caseCount - last);
  return Rewrite(names_, caseCount, [&](std::span<std::byte> records) {
    std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), records.data()));
  });
}

StaError StaFile::SetVarName(std::int16_t var, std::string_view name) {
  if (var < 1 || var > layout_.varCount) return StaError::kBadVariable;
  if (!IsValidName(name)) return StaError::kBadName;
  std::vector<std::string> names = names_;
  names[std::size_t(var - 1)] = name;
  const std::vector<std::byte> table = EncodeNames(names);

  // The new table goes where it does not overlap the one in use, before or after it, and one
  // store switches over; without such room the file is rewritten with a larger names region.
  const std::uint64_t inUseEnd = std::uint64_t(layout_.namesOffset) + layout_.namesLength;
  std::uint64_t at = 0;
  // The free stretch between the header and the table in use is tried first, then the stretch
  // between that table and the records.
  if (table.size() <= layout_.namesOffset - kHeaderSize) {
    at = kHeaderSize;
  } else if (inUseEnd + table.size() <= layout_.dataOffset) {
    at = inUseEnd;
  } else {
    const std::span<const std::byte> records = Records(1, layout_.caseCount);
    return Rewrite(std::move(names), layout_.caseCount,
                   [&](std::span<std::byte> to) { std::copy(records.begin(), records.end(), to.begin()); });
  }
  const std::span<std::byte> bytes = file_.Bytes();
  std::copy(table.begin(), table.end(), bytes.begin() + std::ptrdiff_t(at));
  // The header is pointed at the new table only after the table is fully written.
  StoreNamesTable(bytes, std::uint32_t(at), std::uint32_t(table.size()));
  layout_.namesOffset = std::uint32_t(at);
  layout_.namesLength = std::uint32_t(table.size());
  names_ = std::move(names);
  return StaError::kOk;
}

// `name` views the string held in `names_`, so a later `SetVarName`, `AddVars` or `Rewrite` that
// replaces `names_` leaves it dangling.
StaError StaFile::GetVarName(std::int16_t var, std::string_view& name) const {
  if (var < 1 || var > layout_.varCount) return StaError::kBadVariable;
  name = names_[std::size_t(var - 1)];
  return StaError::kOk;
}

StaError StaFile::CheckCell(std::int16_t var, std::int32_t caseNo) const {
  if (var < 1 || var > layout_.varCount) return StaError::kBadVariable;
  if (caseNo < 1 || caseNo > layout_.caseCount) return StaError::kBadCase;
  return StaError::kOk;
}

// Fails with `kBadVariable` or `kBadCase`, leaving `value` unchanged, when either 1-based number
// is out of range.
StaError StaFile::GetData(std::int16_t var, std::int32_t caseNo, double& value) const {
  if (const StaError error = CheckCell(var, caseNo); error != StaError::kOk) return error;
  value = LoadCell(file_.Bytes().data() + layout_.CellOffset(var, caseNo));
  return StaError::kOk;
}

StaError StaFile::SetData(std::int16_t var, std::int32_t caseNo, double value) {
  if (const StaError error = CheckCell(var, caseNo); error != StaError::kOk) return error;
  StoreCell(file_.Bytes().data() + layout_.CellOffset(var, caseNo), value);
  return StaError::kOk;
}

// Cuts the file back to the last case, giving up the spare room that appending and trailing
// deletes leave.
StaError StaFile::Trim() {
  capacity_ = layout_.caseCount;
  return file_.Resize(layout_.DataEnd(layout_.caseCount));
}

}  // namespace meresszim::statfile
