// A workbook's zip package in memory, through libzip: its parts read whole, one part replaced,
// the package written anew with every other part's compressed bytes copied as they were.
// Private to the workbook parts (xlsx_*.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "statfile/dataset.h"
#include "statfile/status.h"

struct zip;
struct zip_source;

namespace meresszim::statfile::xlsx {

// A part's bytes: in memory that the system may back with huge pages (a sheet can be tens of
// megabytes, and touching it page by page costs much on some virtual machines), grown without
// first filling them with zeros, since they are read over at once.
template <class T>
struct UninitializedAllocator : LargeBlockAllocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};
using PartBytes = std::vector<char, UninitializedAllocator<char>>;

inline std::string_view View(const PartBytes& bytes) { return {bytes.data(), bytes.size()}; }

class Package final {
 public:
  Package() = default;
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Opens the package held in `bytes` (copied). Not a zip: kNotDataFile.
  StaError Open(std::string_view bytes, std::string* detail);

  // Whether the package has a part of this name (compared without letter case, as part names are).
  bool Has(const std::string& name) const;

  // The whole part, uncompressed. Its size is checked against what its compressed bytes can give
  // before anything is allocated.
  StaError Read(const std::string& name, PartBytes& contents, std::string* detail) const;

  // Replaces the part (which must exist) with `contents` and writes the whole package into
  // `bytes`; the Package is closed afterwards.
  StaError ReplaceAndWrite(const std::string& name, std::string_view contents, std::string& bytes,
                           std::string* detail);

 private:
  zip* archive_ = nullptr;
  zip_source* source_ = nullptr;
};

// A new package of the parts (name, contents), in their order, deflated.
StaError NewPackage(const std::vector<std::pair<std::string, std::string>>& parts, std::string& bytes,
                    std::string* detail);

}  // namespace meresszim::statfile::xlsx
