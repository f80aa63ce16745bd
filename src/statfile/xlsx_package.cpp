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

struct DeflatedPart {
  PartBytes compressed;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  zip_uint64_t readAt = 0;  // where libzip's reading has come to
  zip_error_t error;
};

// Deflates contents[begin, end) into `out`, which has room for deflateBound of it; the bytes
// before `begin`, up to a window, prime the dictionary. Returns the compressed size, or -1.
std::ptrdiff_t DeflatePiece(std::string_view contents, std::size_t begin, std::size_t end, char* out,
                            std::size_t room) {
  z_stream stream{};
  if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  const auto* bytes = reinterpret_cast<const Bytef*>(contents.data());
  const std::size_t primed = std::min(begin, kDeflateWindow);
  bool ok = primed == 0 || deflateSetDictionary(&stream, bytes + begin - primed, uInt(primed)) == Z_OK;
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = uInt(room);
  const bool last = end == contents.size();
  for (std::size_t at = begin; ok && at < end;) {
    const std::size_t step = std::min<std::size_t>(end - at, std::size_t{1} << 30);
    stream.next_in = const_cast<Bytef*>(bytes + at);
    stream.avail_in = uInt(step);
    at += step;
    const int flush = at < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    const int result = deflate(&stream, flush);
    ok = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  }
  if (ok && begin == end && last) ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;  // an empty part
  const std::ptrdiff_t written = std::ptrdiff_t(room - stream.avail_out);
  deflateEnd(&stream);
  return ok ? written : -1;
}

StaError Deflate(std::string_view contents, DeflatedPart& part, std::string* detail) {
  // The pieces depend on the size alone, so that a part gives the same bytes on every machine.
  const std::size_t pieces = std::clamp<std::size_t>(contents.size() / kDeflatePiece, 1, kMaxDeflatePieces);
  std::vector<std::size_t> bounds(pieces + 1);
  for (std::size_t piece = 0; piece < pieces; ++piece) bounds[piece] = contents.size() / pieces * piece;
  bounds[pieces] = contents.size();
  std::vector<std::size_t> starts(pieces + 1);  // where each piece's room begins in the output
  for (std::size_t piece = 0; piece < pieces; ++piece)
    starts[piece + 1] = starts[piece] + deflateBound(nullptr, uLong(bounds[piece + 1] - bounds[piece])) + 16;
  try {
    part.compressed.resize(starts[pieces]);
  } catch (const std::bad_alloc&) {
    return Fail(StaError::kOutOfMemory, detail, "no memory to deflate the workbook");
  }
  std::vector<std::ptrdiff_t> written(pieces, -1);
  std::vector<zip_uint32_t> crcs(pieces, 0);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t piece; (piece = next.fetch_add(1)) < pieces;) {
      const std::size_t begin = bounds[piece], end = bounds[piece + 1];
      written[piece] = DeflatePiece(contents, begin, end, part.compressed.data() + starts[piece],
                                    starts[piece + 1] - starts[piece]);
      uLong crc = crc32(0, nullptr, 0);
      for (std::size_t at = begin; at < end;) {
        const std::size_t step = std::min<std::size_t>(end - at, std::size_t{1} << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(contents.data() + at), uInt(step));
        at += step;
      }
      crcs[piece] = zip_uint32_t(crc);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t threads = std::min<std::size_t>({pieces, std::thread::hardware_concurrency(), kMaxDeflateThreads});
  try {
    while (helpers.size() + 1 < threads) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread to spare: fewer do the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  // The pieces joined where they belong, and the CRC of the whole from theirs.
  std::size_t size = 0;
  uLong crc = crc32(0, nullptr, 0);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    if (written[piece] < 0) return Fail(StaError::kInternal, detail, "zlib could not deflate the workbook");
    std::memmove(part.compressed.data() + size, part.compressed.data() + starts[piece], std::size_t(written[piece]));
    size += std::size_t(written[piece]);
    crc = crc32_combine(crc, crcs[piece], z_off_t(bounds[piece + 1] - bounds[piece]));
  }
  part.compressed.resize(size);
  part.size = contents.size();
  part.crc = zip_uint32_t(crc);
  return StaError::kOk;
}

zip_int64_t ReadDeflatedPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<DeflatedPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      part->readAt = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t count = std::min<zip_uint64_t>(length, part->compressed.size() - part->readAt);
      std::memcpy(data, part->compressed.data() + part->readAt, count);
      part->readAt += count;
      return zip_int64_t(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      stat->size = part->size;
      stat->comp_size = part->compressed.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = part->crc;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&part->error);
      delete part;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Adds `contents` under `name`, deflated; what libzip writes is its copy of our deflate. Returns
// the new entry's index, or -1 with the cause in `status`.
zip_int64_t AddDeflated(zip_t* archive, const std::string& name, std::string_view contents, zip_flags_t flags,
                        StaError& status, std::string* detail) {
  auto part = std::make_unique<DeflatedPart>();
  zip_error_init(&part->error);
  if ((status = Deflate(contents, *part, detail)) != StaError::kOk) {
    zip_error_fini(&part->error);
    return -1;
  }
  zip_source_t* source = zip_source_function(archive, ReadDeflatedPart, part.get());
  if (source == nullptr) {
    zip_error_fini(&part->error);
    status = ZipFailure(StaError::kOutOfMemory, detail, "zip", zip_get_error(archive));
    return -1;
  }
  part.release();  // the source's now, freed with it
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, flags);
  if (index < 0) {
    status = ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive));
    zip_source_free(source);
  }
  return index;
}

// Everything libzip wrote into a buffer source, read out of it.
StaError ReadSource(zip_source_t* source, std::string& bytes, std::string* detail) {
  if (zip_source_open(source) < 0) return ZipFailure(StaError::kInternal, detail, "zip", zip_source_error(source));
  StaError status = StaError::kOk;
  if (zip_source_seek(source, 0, SEEK_END) < 0) {
    status = ZipFailure(StaError::kInternal, detail, "zip", zip_source_error(source));
  } else {
    const zip_int64_t size = zip_source_tell(source);
    if (size < 0 || zip_source_seek(source, 0, SEEK_SET) < 0) {
      status = ZipFailure(StaError::kInternal, detail, "zip", zip_source_error(source));
    } else {
      bytes.resize(std::size_t(size));
      if (zip_source_read(source, bytes.data(), zip_uint64_t(size)) != size)
        status = ZipFailure(StaError::kInternal, detail, "zip", zip_source_error(source));
    }
  }
  zip_source_close(source);
  return status;
}

}  // namespace

Package::~Package() {
  if (archive_ != nullptr) zip_discard(archive_);
  if (source_ != nullptr) zip_source_free(source_);
}

StaError Package::Open(std::string_view bytes, std::string* detail) {
  if (bytes.empty()) return Fail(StaError::kNotDataFile, detail, "the file is empty");
  zip_error_t error;
  zip_error_init(&error);
  // A copy that libzip owns: writing the package back may reuse the source's buffer in place.
  void* copy = std::malloc(bytes.size());
  if (copy == nullptr) return Fail(StaError::kOutOfMemory, detail, "the workbook does not fit into memory");
  std::memcpy(copy, bytes.data(), bytes.size());
  source_ = zip_source_buffer_create(copy, bytes.size(), 1, &error);
  if (source_ == nullptr) {
    std::free(copy);
    const StaError status = ZipFailure(StaError::kOutOfMemory, detail, "zip", &error);
    zip_error_fini(&error);
    return status;
  }
  zip_source_keep(source_);  // ours after the archive is closed, to read what it wrote
  archive_ = zip_open_from_source(source_, 0, &error);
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

StaError Package::ReplaceAndWrite(const std::string& name, std::string_view contents, std::string& bytes,
                                  std::string* detail) {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return Fail(StaError::kInternal, detail, "no part " + name);
  // The part is removed and added anew under its own name, deflated by us (the order of the
  // parts means nothing).
  const char* stored = zip_get_name(archive_, zip_uint64_t(index), ZIP_FL_ENC_RAW);
  const std::string partName = stored == nullptr ? name : std::string(stored);
  if (zip_delete(archive_, zip_uint64_t(index)) < 0)
    return ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive_));
  StaError status = StaError::kOk;
  if (AddDeflated(archive_, partName, contents, ZIP_FL_ENC_GUESS, status, detail) < 0) return status;
  if (zip_close(archive_) < 0) {
    // The package is in memory: what fails here is a part that cannot be copied as it stands.
    zip_error_t* error = zip_get_error(archive_);
    return ZipFailure(zip_error_code_zip(error) == ZIP_ER_MEMORY ? StaError::kOutOfMemory : StaError::kCorrupt,
                      detail, "the workbook cannot be written back", error);  // the destructor discards it
  }
  archive_ = nullptr;
  return ReadSource(source_, bytes, detail);
}

StaError NewPackage(const std::vector<std::pair<std::string, std::string>>& parts, std::string& bytes,
                    std::string* detail) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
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
  for (const auto& [name, contents] : parts) {
    if (AddDeflated(archive, name, contents, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE, status, detail) < 0) break;
  }
  if (status == StaError::kOk && zip_close(archive) < 0) {
    status = ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive));
  }
  if (status != StaError::kOk) {
    zip_discard(archive);
  } else {
    status = ReadSource(source, bytes, detail);
  }
  zip_source_free(source);
  return status;
}

}  // namespace meresszim::statfile::xlsx
