// The workbook's zip package through libzip: see xlsx_package.h.
#include "statfile/xlsx_package.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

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
  // The part is removed and added anew under its own name: libzip keeps the compression level
  // of a replaced entry at its slowest, and the fastest deflate is wanted here (the sheet is most
  // of the package, and a series run waits for it). The order of the parts means nothing.
  const char* stored = zip_get_name(archive_, zip_uint64_t(index), ZIP_FL_ENC_RAW);
  const std::string partName = stored == nullptr ? name : std::string(stored);
  zip_source_t* part = zip_source_buffer(archive_, contents.data(), contents.size(), 0);
  if (part == nullptr) return ZipFailure(StaError::kOutOfMemory, detail, "zip", zip_get_error(archive_));
  zip_int64_t added = -1;
  if (zip_delete(archive_, zip_uint64_t(index)) < 0 ||
      (added = zip_file_add(archive_, partName.c_str(), part, ZIP_FL_ENC_GUESS)) < 0) {
    zip_source_free(part);
    return ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive_));
  }
  zip_set_file_compression(archive_, zip_uint64_t(added), ZIP_CM_DEFLATE, 1);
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
    zip_source_t* part = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index =
        part == nullptr ? -1 : zip_file_add(archive, name.c_str(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      if (part != nullptr) zip_source_free(part);
      status = ZipFailure(StaError::kInternal, detail, "zip", zip_get_error(archive));
      break;
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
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
