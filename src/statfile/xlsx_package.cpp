// The workbook's zip package through libzip: see xlsx_package.h.
#include "statfile/xlsx_package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "statfile/formats.h"

namespace meresszim::statfile::xlsx {

// The package's bytes as libzip sees them: read from the caller's bytes where they are, and a
// new package written into a string of its own (libzip goes back in what it wrote to finish each
// part's header). Neither is copied: the written string becomes the caller's.
struct PackageBytes {
  std::string_view in;
  zip_uint64_t readAt = 0;
  std::string written;
  zip_uint64_t writeAt = 0;
  zip_error_t error;
};

// A piece's compressed bytes, grown with realloc (which moves nothing for a block the system maps)
// and never zero-filled, so that only what is written takes memory.
struct PieceBytes {
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, Free> block;
  std::size_t size = 0;  // written
  std::size_t room = 0;
  bool Grow(std::size_t to) {
    char* grown = static_cast<char*>(std::realloc(block.get(), to));
    if (grown == nullptr) return false;
    block.release();
    block.reset(grown);
    room = to;
    return true;
  }
};

// The deflated pieces of a part, and where libzip's reading of them has come to.
struct DeflatedPart {
  std::vector<PieceBytes> pieces;  // the stream, piece after piece
  zip_uint64_t compressedSize = 0;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  std::size_t readPiece = 0;  // where libzip's reading has come to
  std::size_t readAt = 0;
  zip_error_t error;

  DeflatedPart() { zip_error_init(&error); }
  ~DeflatedPart() { zip_error_fini(&error); }
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;
};

namespace {

// A part larger than this is not read: no worksheet of a million rows comes near it.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t{1} << 31;
// Deflate cannot expand its input more than about 1032 times: a part that claims more is damaged
// (or built to exhaust the memory of whoever opens it).
constexpr zip_uint64_t kMaxDeflateRatio = 1100;

StaError ZipFailure(StaError code, std::string* detail, const std::string& what, zip_error_t* error) {
  return Fail(code, detail, what + ": " + zip_error_strerror(error));
}

// A part deflated by us, handed to libzip as compressed bytes with their CRC-32 and sizes, which
// it copies as they are. A large part is deflated in pieces side by side (a series run waits for
// the sheet, which is most of the package): each piece but the last ends on a byte boundary with
// a sync flush, and each after the first takes the 32 KiB before it as its dictionary, so that the
// pieces joined are one deflate stream, hardly larger than one deflate of the whole would give.
constexpr int kDeflateLevel = 1;  // the fastest: a sheet's cells compress well at any level
constexpr std::size_t kDeflatePiece = std::size_t{4} << 20;
constexpr std::size_t kMaxDeflatePieces = 64;
constexpr std::size_t kMaxDeflateThreads = 8;
constexpr std::size_t kDeflateWindow = std::size_t{1} << 15;

// Deflates the text's bytes [begin, end) into `out`; the bytes before `begin`, up to a window,
// prime the dictionary. Gives their CRC-32; false when zlib fails.
bool DeflatePiece(const SplicedText& text, std::size_t begin, std::size_t end, PieceBytes& out,
                  zip_uint32_t& crc) {
  z_stream stream{};
  if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The text is copied out a stage at a time: a sheet's stretches are short.
  constexpr std::size_t kStage = std::size_t{1} << 17;
  std::vector<char> stage(std::max(kStage, kDeflateWindow));
  SplicedText::Reader reader(text, begin - std::min(begin, kDeflateWindow));
  const std::size_t primed = reader.Read(stage.data(), std::min(begin, kDeflateWindow));
  bool ok = primed == 0 ||
            deflateSetDictionary(&stream, reinterpret_cast<Bytef*>(stage.data()), uInt(primed)) == Z_OK;
  // A sheet's XML deflates to a third or less; the room grows when it does not.
  if (!out.Grow((end - begin) / 3 + 4096)) {
    deflateEnd(&stream);
    return false;
  }
  std::size_t& written = out.size;
  const bool last = end == text.size();
  uLong sum = crc32(0, nullptr, 0);
  for (std::size_t at = begin; ok && (at < end || (begin == end && written == 0));) {
    const std::size_t step = reader.Read(stage.data(), std::min(end - at, kStage));
    sum = crc32(sum, reinterpret_cast<const Bytef*>(stage.data()), uInt(step));
    stream.next_in = reinterpret_cast<Bytef*>(stage.data());
    stream.avail_in = uInt(step);
    at += step;
    const int flush = at < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (written == out.room && !out.Grow(out.room + out.room / 2)) {
        ok = false;
        break;
      }
      stream.next_out = reinterpret_cast<Bytef*>(out.block.get() + written);
      stream.avail_out = uInt(std::min<std::size_t>(out.room - written, std::size_t{1} << 30));
      const uInt room = stream.avail_out;
      const int result = deflate(&stream, flush);
      written += room - stream.avail_out;
      if (result == Z_STREAM_END) break;
      if (result != Z_OK && result != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      // Done with this stage once its input is taken and zlib left room unused.
      if (stream.avail_in == 0 && stream.avail_out > 0) break;
    }
    if (step == 0 && begin != end) ok = false;  // the text ended early
  }
  deflateEnd(&stream);
  crc = zip_uint32_t(sum);
  return ok;
}

StaError Deflate(const SplicedText& text, DeflatedPart& part, std::string* detail) {
  // The pieces depend on the size alone, so that a part gives the same bytes on every machine.
  const std::size_t pieces = std::clamp<std::size_t>(text.size() / kDeflatePiece, 1, kMaxDeflatePieces);
  std::vector<std::size_t> bounds(pieces + 1);
  for (std::size_t piece = 0; piece < pieces; ++piece) bounds[piece] = text.size() / pieces * piece;
  bounds[pieces] = text.size();
  part.pieces.resize(pieces);
  std::vector<char> deflated(pieces, 0);  // not vector<bool>: each thread writes its own
  std::vector<zip_uint32_t> crcs(pieces, 0);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t piece; (piece = next.fetch_add(1)) < pieces;) {
      try {
        deflated[piece] =
            DeflatePiece(text, bounds[piece], bounds[piece + 1], part.pieces[piece], crcs[piece]);
      } catch (const std::bad_alloc&) {
        deflated[piece] = 0;
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t threads =
      std::min<std::size_t>({pieces, std::thread::hardware_concurrency(), kMaxDeflateThreads});
  try {
    while (helpers.size() + 1 < threads) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread to spare: fewer do the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  // The CRC of the whole from the pieces'.
  uLong crc = crc32(0, nullptr, 0);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    if (!deflated[piece]) return Fail(StaError::kOutOfMemory, detail, "zlib could not deflate the workbook");
    part.compressedSize += part.pieces[piece].size;
    crc = crc32_combine(crc, crcs[piece], z_off_t(bounds[piece + 1] - bounds[piece]));
  }
  part.size = text.size();
  part.crc = zip_uint32_t(crc);
  return StaError::kOk;
}

zip_int64_t ReadDeflatedPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<DeflatedPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (part->readPiece != 0 || part->readAt != 0) {  // read before, and let go of
        zip_error_set(&part->error, ZIP_ER_INTERNAL, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      zip_uint64_t count = 0;
      while (count < length && part->readPiece < part->pieces.size()) {
        const PieceBytes& piece = part->pieces[part->readPiece];
        const std::size_t step = std::min<std::size_t>(length - count, piece.size - part->readAt);
        std::memcpy(static_cast<char*>(data) + count, piece.block.get() + part->readAt, step);
        count += step;
        part->readAt += step;
        if (part->readAt == piece.size) {
          // Read once, into the package being written: its memory goes as it is copied.
          part->pieces[part->readPiece].block.reset();
          ++part->readPiece;
          part->readAt = 0;
        }
      }
      return zip_int64_t(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      stat->size = part->size;
      stat->comp_size = part->compressedSize;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = part->crc;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_FREE:
      delete part;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Adds the deflated `contents` under `name`, or puts them in the place of the part at `replaced`;
// what libzip writes is its copy of our deflate. Returns the entry's index, or -1 with the cause
// in `status`.
zip_int64_t AddDeflated(zip_t* archive, const std::string& name, DeflatedText& contents, zip_flags_t flags,
                        StaError& status, std::string* detail, zip_int64_t replaced = -1) {
  DeflatedPart* part = contents.Release();
  zip_source_t* source = part == nullptr ? nullptr : zip_source_function(archive, ReadDeflatedPart, part);
  if (source == nullptr) {
    delete part;
    status = ZipFailure(StaError::kOutOfMemory, detail, "zip", zip_get_error(archive));
    return -1;
  }
  // The part is the source's now, freed with it.
  const zip_int64_t index =
      replaced < 0 ? zip_file_add(archive, name.c_str(), source, flags)
                   : (zip_file_replace(archive, zip_uint64_t(replaced), source, flags) < 0 ? -1 : replaced);
  if (index < 0) {
    status = ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive));
    zip_source_free(source);
  }
  return index;
}

zip_int64_t PackageSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* bytes = static_cast<PackageBytes*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      bytes->readAt = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t count = std::min<zip_uint64_t>(length, bytes->in.size() - bytes->readAt);
      std::memcpy(data, bytes->in.data() + bytes->readAt, count);
      bytes->readAt += count;
      return zip_int64_t(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at =
          zip_source_seek_compute_offset(bytes->readAt, bytes->in.size(), data, length, &bytes->error);
      if (at < 0) return -1;
      bytes->readAt = zip_uint64_t(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return zip_int64_t(bytes->readAt);
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      stat->size = stat->comp_size = bytes->in.size();
      stat->comp_method = ZIP_CM_STORE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
      bytes->written.clear();
      bytes->written.reserve(bytes->in.size() + bytes->in.size() / 4 + 4096);
      bytes->writeAt = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const char* from = static_cast<const char*>(data);
      const std::size_t overwritten = std::min<std::size_t>(length, bytes->written.size() - bytes->writeAt);
      std::memcpy(bytes->written.data() + bytes->writeAt, from, overwritten);
      bytes->written.append(from + overwritten, length - overwritten);
      bytes->writeAt += length;
      return zip_int64_t(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t at =
          zip_source_seek_compute_offset(bytes->writeAt, bytes->written.size(), data, length, &bytes->error);
      if (at < 0) return -1;
      bytes->writeAt = zip_uint64_t(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return zip_int64_t(bytes->writeAt);
    case ZIP_SOURCE_COMMIT_WRITE:
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      bytes->written.clear();
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&bytes->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&bytes->error);
      delete bytes;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
          ZIP_SOURCE_STAT, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
          ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE,
          ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&bytes->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// A source over `in` for an archive; its state is bytes_ of the caller, freed with the source.
zip_source_t* NewPackageSource(std::string_view in, PackageBytes*& state, zip_error_t* error) {
  auto bytes = std::make_unique<PackageBytes>();
  bytes->in = in;
  zip_error_init(&bytes->error);
  zip_source_t* source = zip_source_function_create(PackageSource, bytes.get(), error);
  if (source == nullptr) {
    zip_error_fini(&bytes->error);
    return nullptr;
  }
  state = bytes.release();  // the source's now
  return source;
}

}  // namespace

DeflatedText::DeflatedText() = default;
DeflatedText::~DeflatedText() = default;

StaError DeflatedText::Deflate(const SplicedText& text, std::string* detail) {
  auto part = std::make_unique<DeflatedPart>();
  if (const StaError status = xlsx::Deflate(text, *part, detail); status != StaError::kOk) return status;
  part_ = std::move(part);
  return StaError::kOk;
}

DeflatedPart* DeflatedText::Release() { return part_.release(); }

void SplicedText::Append(bool added, std::size_t from, std::size_t size) {
  size_ += size;
  while (size > 0) {
    if (!stretches_.empty()) {  // a stretch that goes on where the last ended is the last, longer
      Stretch& last = stretches_.back();
      const std::size_t room = std::numeric_limits<std::uint32_t>::max() - last.size;
      if (last.added == added && last.from + last.size == from && room > 0) {
        const std::size_t grown = std::min(size, room);
        last.size += std::uint32_t(grown);
        from += grown;
        size -= grown;
        continue;
      }
    }
    const std::size_t taken = std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max());
    stretches_.push_back({from, std::uint32_t(taken), added});
    from += taken;
    size -= taken;
  }
}

bool SplicedText::KeepUpTo(std::size_t end) {
  Take();
  if (end < kept_ || end > original_.size()) return false;
  Append(false, kept_, end - kept_);
  kept_ = end;
  return true;
}

void SplicedText::SkipTo(std::size_t end) {
  Take();
  kept_ = std::max(kept_, end);
}

void SplicedText::Take() {
  Append(true, taken_, added_.size() - taken_);
  taken_ = added_.size();
}

SplicedText::Reader::Reader(const SplicedText& text, std::size_t position) : text_(text) {
  while (stretch_ < text.stretches_.size() && position >= text.stretches_[stretch_].size) {
    position -= text.stretches_[stretch_].size;
    ++stretch_;
  }
  into_ = position;
}

std::size_t SplicedText::Reader::Read(char* out, std::size_t count) {
  std::size_t copied = 0;
  while (copied < count && stretch_ < text_.stretches_.size()) {
    const Stretch& stretch = text_.stretches_[stretch_];
    const std::size_t step = std::min<std::size_t>(count - copied, stretch.size - into_);
    std::memcpy(out + copied,
                (stretch.added ? text_.added_.data() : text_.original_.data()) + stretch.from + into_, step);
    copied += step;
    into_ += step;
    if (into_ == stretch.size) {
      ++stretch_;
      into_ = 0;
    }
  }
  return copied;
}

Package::~Package() {
  if (archive_ != nullptr) zip_discard(archive_);
  if (source_ != nullptr) zip_source_free(source_);
}

StaError Package::Open(std::string_view bytes, std::string* detail, Use use) {
  if (bytes.empty()) return Fail(StaError::kNotDataFile, detail, "the file is empty");
  zip_error_t error;
  zip_error_init(&error);
  source_ = NewPackageSource(bytes, bytes_, &error);
  if (source_ == nullptr) {
    const StaError status = ZipFailure(StaError::kOutOfMemory, detail, "zip", &error);
    zip_error_fini(&error);
    return status;
  }
  zip_source_keep(source_);  // ours after the archive is closed, to take what it wrote
  archive_ = zip_open_from_source(source_, use == Use::kRead ? ZIP_RDONLY : 0, &error);
  if (archive_ == nullptr) {
    zip_source_free(source_);  // the reference the archive would have held; ours goes with us
    const StaError status = ZipFailure(StaError::kNotDataFile, detail, "not a workbook (a zip package)", &error);
    zip_error_fini(&error);
    return status;
  }
  zip_error_fini(&error);
  return StaError::kOk;
}

bool Package::Has(const std::string& name) const {
  return archive_ != nullptr && zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

StaError Package::Read(const std::string& name, PartBytes& contents, std::string* detail) const {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return Fail(StaError::kCorrupt, detail, "the workbook has no part " + name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) < 0)
    return ZipFailure(StaError::kCorrupt, detail, name, zip_get_error(archive_));
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0)
    return Fail(StaError::kCorrupt, detail, name + ": no size");
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
    return Fail(StaError::kUnsupportedContent, detail, "an encrypted workbook");
  const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method == ZIP_CM_STORE;
  if (stat.size > kMaxPartBytes ||
      (!stored && stat.size > stat.comp_size * kMaxDeflateRatio + 1024) || (stored && stat.size != stat.comp_size)) {
    return Fail(StaError::kCorrupt, detail, name + ": a size its compressed bytes cannot give");
  }
  zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
  if (file == nullptr) return ZipFailure(StaError::kCorrupt, detail, name, zip_get_error(archive_));
  StaError status = StaError::kOk;
  try {
    contents.resize(std::size_t(stat.size));
    // The whole part and nothing more: reading to its end checks its CRC.
    const zip_int64_t read = zip_fread(file, contents.data(), stat.size);
    char extra = 0;
    if (read != zip_int64_t(stat.size) || zip_fread(file, &extra, 1) != 0)
      status = ZipFailure(StaError::kCorrupt, detail, name, zip_file_get_error(file));
  } catch (const std::bad_alloc&) {
    status = Fail(StaError::kOutOfMemory, detail, "the workbook does not fit into memory");
  }
  zip_fclose(file);
  return status;
}

StaError Package::ReplaceAndWrite(const std::string& name, DeflatedText& contents, std::string& bytes,
                                  std::string* detail) {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return Fail(StaError::kInternal, detail, "no part " + name);
  // The part keeps its place and name and gets new contents, deflated by us, with the time it
  // bore: the same edit of the same package gives the same bytes, whenever it is made. (An
  // OpenDocument file must keep its "mimetype" first; no reader needs more, but nothing else moves.)
  zip_stat_t old;
  zip_stat_init(&old);
  const bool timed =
      zip_stat_index(archive_, zip_uint64_t(index), 0, &old) == 0 && (old.valid & ZIP_STAT_MTIME) != 0;
  StaError status = StaError::kOk;
  const zip_int64_t added = AddDeflated(archive_, name, contents, 0, status, detail, index);
  if (added < 0) return status;
  if (timed && zip_file_set_mtime(archive_, zip_uint64_t(added), old.mtime, 0) < 0)
    return ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive_));
  if (zip_close(archive_) < 0) {
    // The package is in memory: what fails here is a part that cannot be copied as it stands.
    zip_error_t* error = zip_get_error(archive_);
    return ZipFailure(zip_error_code_zip(error) == ZIP_ER_MEMORY ? StaError::kOutOfMemory : StaError::kCorrupt,
                      detail, "the workbook cannot be written back", error);  // the destructor discards it
  }
  archive_ = nullptr;
  bytes.swap(bytes_->written);
  return StaError::kOk;
}

StaError NewPackage(const std::vector<NewPart>& parts, std::string& bytes, std::string* detail) {
  zip_error_t error;
  zip_error_init(&error);
  PackageBytes* written = nullptr;
  zip_source_t* source = NewPackageSource({}, written, &error);
  if (source == nullptr) {
    const StaError status = ZipFailure(StaError::kOutOfMemory, detail, "zip", &error);
    zip_error_fini(&error);
    return status;
  }
  zip_source_keep(source);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    const StaError status = ZipFailure(StaError::kInternal, detail, "zip", &error);
    zip_error_fini(&error);
    zip_source_free(source);  // the archive's reference
    zip_source_free(source);  // and ours
    return status;
  }
  zip_error_fini(&error);
  StaError status = StaError::kOk;
  for (const NewPart& part : parts) {
    if (part.stored) {
      zip_source_t* stored = zip_source_buffer(archive, part.contents.data(), part.contents.size(), 0);
      const zip_int64_t index =
          stored == nullptr ? -1 : zip_file_add(archive, part.name.c_str(), stored, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) < 0) {
        if (stored != nullptr && index < 0) zip_source_free(stored);
        status = ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive));
        break;
      }
      continue;
    }
    SplicedText whole(part.contents);
    whole.KeepUpTo(part.contents.size());
    DeflatedText deflated;
    if ((status = deflated.Deflate(whole, detail)) != StaError::kOk ||
        AddDeflated(archive, part.name, deflated, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE, status, detail) < 0)
      break;
  }
  if (status == StaError::kOk && zip_close(archive) < 0) {
    status = ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive));
  }
  if (status != StaError::kOk) {
    zip_discard(archive);
  } else {
    bytes.swap(written->written);
  }
  zip_source_free(source);
  return status;
}

}  // namespace meresszim::statfile::xlsx
