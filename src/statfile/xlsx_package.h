// A workbook's zip package in memory, through libzip: its parts read whole, one part replaced,
// the package written anew with every other part's compressed bytes copied as they were.
// Private to the workbook parts (xlsx_*.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "statfile/atomic_file.h"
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

// A part's new text: stretches of its old text and of text added to it, in order. A sheet that a
// run writes back is its old text with cells spliced in, and is never copied whole.
class SplicedText final {
 public:
  explicit SplicedText(std::string_view original) : original_(original) {}

  std::string_view Original() const { return original_; }
  // The text added: what is appended to it stands where the old text was kept or skipped up to.
  LargeText& Added() { return added_; }
  // Appends the old text from where it was last kept or skipped up to `end`; false when `end`
  // lies before that (the edit's places out of order). The text wholly edited ends with this.
  bool KeepUpTo(std::size_t end);
  // Skips the old text up to `end`: what stands there is replaced by what is added.
  void SkipTo(std::size_t end);

  std::size_t size() const { return size_; }
  // Whether the text is the old one, byte for byte, as it stands.
  bool IsOriginal() const { return size_ == original_.size() && taken_ == 0; }
  // Room for this many stretches (two for each row a run adds cells to).
  void Reserve(std::size_t stretches) { stretches_.reserve(stretches); }

  // Reads the text from a position on.
  class Reader final {
   public:
    Reader(const SplicedText& text, std::size_t position);
    // Copies up to `count` bytes into `out`; fewer only at the end of the text.
    std::size_t Read(char* out, std::size_t count);

   private:
    const SplicedText& text_;
    std::size_t stretch_ = 0;  // the stretch, and how far into it
    std::size_t into_ = 0;
  };

 private:
  struct Stretch {
    std::size_t from = 0;  // where it begins in the old text, or in the added text
    std::uint32_t size = 0;
    bool added = false;
  };
  void Append(bool added, std::size_t from, std::size_t size);
  // Makes what was appended to the added text since the last call the next stretch.
  void Take();

  std::string_view original_;
  LargeText added_;
  std::vector<Stretch> stretches_;
  std::size_t kept_ = 0;   // where the old text was kept or skipped up to
  std::size_t taken_ = 0;  // how much of the added text is in stretches
  std::size_t size_ = 0;
};

struct PackageBytes;
struct DeflatedPart;

// A part's new text, deflated, ready to go into a package: what it was made of can be let go of
// before the package is written.
class DeflatedText final {
 public:
  DeflatedText();
  ~DeflatedText();
  DeflatedText(const DeflatedText&) = delete;
  DeflatedText& operator=(const DeflatedText&) = delete;

  StaError Deflate(const SplicedText& text, std::string* detail);
  // Hands the deflated bytes over (to a package): the DeflatedText is empty afterwards.
  DeflatedPart* Release();

 private:
  std::unique_ptr<DeflatedPart> part_;
};

class Package final {
 public:
  Package() = default;
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // What a package is opened for: to be read only, or to be written back too.
  enum class Use { kRead, kWrite };
  // Opens the package held in `bytes`, which is read where it stands and must outlive the
  // Package. Not a zip: kNotDataFile.
  StaError Open(std::string_view bytes, std::string* detail, Use use = Use::kWrite);

  // Whether the package has a part of this name (compared without letter case, as part names are).
  bool Has(const std::string& name) const;

  // The whole part, uncompressed. Its size is checked against what its compressed bytes can give
  // before anything is allocated.
  StaError Read(const std::string& name, PartBytes& contents, std::string* detail) const;

  // Replaces the part (which must exist) with `contents` and writes the whole package into
  // `bytes`; the Package is closed afterwards. Only a package opened for Use::kWrite.
  StaError ReplaceAndWrite(const std::string& name, DeflatedText& contents, std::string& bytes, std::string* detail);

 private:
  zip* archive_ = nullptr;
  zip_source* source_ = nullptr;
  PackageBytes* bytes_ = nullptr;  // the source's state: the bytes read and written
};

// A part of a new package: deflated, or stored as it is (an OpenDocument file's "mimetype").
struct NewPart {
  std::string name;
  std::string contents;
  bool stored = false;
};

// A new package of the parts, in their order.
StaError NewPackage(const std::vector<NewPart>& parts, std::string& bytes, std::string* detail);

}  // namespace meresszim::statfile::xlsx
