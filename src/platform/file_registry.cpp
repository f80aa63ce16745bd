// The registry in one text file: the store, the same on every platform. Where the file is and
// the name it is written under before its rename are the platform's: file_registry_posix.cpp,
// file_registry_windows.cpp.
#include "platform/file_registry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/text.h"

namespace meresszim {

namespace {

// The index of root's listed key whose path matches, ignoring case; nullopt for a key that is not
// listed, even when keys below it are.
std::optional<std::size_t> FindEntry(const RegistryFileContents& contents, RegistryRoot root,
                                     std::string_view path) {
  const auto found = std::ranges::find_if(contents.keys, [&](const RegistryFileKey& key) {
    return key.root == root && EqualsIgnoreCase(key.path, path);
  });
  if (found == contents.keys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - contents.keys.begin());
}

// A key exists when it is a root, is listed, or has a listed key below it.
bool KeyExists(const RegistryFileContents& contents, RegistryRoot root, std::string_view path) {
  if (path.empty()) return true;
  // The backslash keeps a sibling out: for path Soft, a listed Soft\A makes it exist, but a listed
  // Software does not.
  const std::string prefix = std::string(path) + '\\';
  return std::ranges::any_of(contents.keys, [&](const RegistryFileKey& key) {
    return key.root == root &&
           (EqualsIgnoreCase(key.path, path) ||
            (key.path.size() > prefix.size() &&
             EqualsIgnoreCase(std::string_view(key.path).substr(0, prefix.size()), prefix)));
  });
}

// Value names match ignoring case, like key paths.
auto FindValue(std::vector<RegistryFileValue>& values, std::string_view name) {
  return std::ranges::find_if(
      values, [&](const RegistryFileValue& value) { return EqualsIgnoreCase(value.name, name); });
}

}  // namespace

std::string RegistryFileProblem(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  // A missing file is no problem; any other status error gives file_type::none, which is reported
  // as not a regular file.
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (status.type() != std::filesystem::file_type::regular) return file.string() + ": nem közönséges fájl";
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The stream fails when the file cannot be opened, but an empty file still reaches the parser as
  // empty text.
  if (!in || in.bad()) return file.string() + ": nem olvasható";
  try {
    ParseRegistryFile(text.str());
  } catch (const RegistryFileError& problem) {
    std::string what = problem.what();
    if (const std::string prefix = "line " + std::to_string(problem.line()) + ": "; what.starts_with(prefix))
      what.erase(0, prefix.size());
    return file.string() + ":" + std::to_string(problem.line()) + ": " + what;
  }
  return {};
}

FileRegistry::FileRegistry(std::filesystem::path file) : m_file(std::move(file)) {}

bool FileRegistry::Load(RegistryFileContents& contents) const {
  std::error_code error;
  const auto status = std::filesystem::status(m_file, error);
  // No file yet is an empty store, so the first CreateKey is what creates it.
  if (status.type() == std::filesystem::file_type::not_found) {
    contents = {};
    return true;
  }
  if (status.type() != std::filesystem::file_type::regular) return false;
  std::ifstream in(m_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || in.bad()) return false;
  try {
    contents = ParseRegistryFile(text.str());
  } catch (const RegistryFileError&) {
    // On a parse error contents is left as it was, and the call that asked for it fails.
    return false;
  }
  return true;
}

bool FileRegistry::Save(const RegistryFileContents& contents) const {
  std::error_code error;
  // A name without a folder is left in the current folder, and an already existing folder is no
  // error.
  if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), error);
  if (error) return false;
  const std::filesystem::path temporary = TemporaryFile();
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << FormatRegistryFile(contents);
  out.close();
  // Checking after close also catches data that failed only when flushed; the temporary file is
  // removed so none is left beside the store.
  if (!out) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  // The old file stays whole until this rename; when the rename fails, the temporary file is
  // removed and the store is unchanged.
  std::filesystem::rename(temporary, m_file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

RegistryResult<RegistryKeyHandle> FileRegistry::AddHandle(RegistryRoot root, const std::string& path,
                                                          RegistryAccessMask access) {
  // Handles count up from 1 in each instance and are never reused by it; they live only in memory,
  // so another instance's handles mean nothing here.
  const auto handle = m_nextHandle++;
  m_handles.emplace(handle, OpenKeyRecord{root, path, access});
  return {RegistryStatus::Success, RegistryKeyHandle{handle}};
}

RegistryResult<RegistryKeyHandle> FileRegistry::OpenKey(RegistryRoot root, const std::string& subKey,
                                                        RegistryAccessMask access) {
  if (!IsValidRegistryKeyPath(subKey)) return {RegistryStatus::InvalidParameter};
  RegistryFileContents contents;
  if (!Load(contents)) return {RegistryStatus::StorageFailure};
  // Opening never adds a key, and a key that exists only through keys below it opens too.
  if (!KeyExists(contents, root, subKey)) return {RegistryStatus::NotFound};
  return AddHandle(root, subKey, access);
}

RegistryResult<RegistryKeyHandle> FileRegistry::CreateKey(RegistryRoot root, const std::string& subKey,
                                                          RegistryAccessMask access) {
  if (!IsValidRegistryKeyPath(subKey)) return {RegistryStatus::InvalidParameter};
  RegistryFileContents contents;
  if (!Load(contents)) return {RegistryStatus::StorageFailure};
  // The file is rewritten only for a key that does not exist yet. Creating one that exists, even
  // only through keys below it, just hands out a handle, so that key still has no entry.
  if (!KeyExists(contents, root, subKey)) {
    contents.keys.push_back(RegistryFileKey{root, subKey, {}});
    if (!Save(contents)) return {RegistryStatus::StorageFailure};
  }
  return AddHandle(root, subKey, access);
}

FileRegistry::KeyAccess FileRegistry::AccessKey(RegistryKeyHandle handle, RegistryAccessMask needed) {
  const auto open = m_handles.find(static_cast<std::uint32_t>(handle));
  if (open == m_handles.end()) return {RegistryStatus::InvalidHandle};
  const auto& record = open->second;
  // Every bit of needed must have been asked for when the key was opened or created.
  if ((record.access & needed) != needed) return {RegistryStatus::AccessDenied};
  KeyAccess access;
  // The store is read again and the key checked again, since another instance or process may have
  // removed it after the handle was given.
  if (!Load(access.contents)) return {RegistryStatus::StorageFailure};
  if (!KeyExists(access.contents, record.root, record.path)) return {RegistryStatus::NotFound};
  access.entry = FindEntry(access.contents, record.root, record.path);
  return access;
}

RegistryResult<RegistryValueInfo> FileRegistry::EnumValue(RegistryKeyHandle key, std::uint32_t index,
                                                          std::size_t nameCapacity) {
  auto access = AccessKey(key, RegistryAccess::QueryValue);
  if (access.status != RegistryStatus::Success) return {access.status};
  // A key with no entry has no values, so even index 0 gives NoMoreItems.
  if (!access.entry || index >= access.contents.keys[*access.entry].values.size()) {
    return {RegistryStatus::NoMoreItems};
  }
  const auto& value = access.contents.keys[*access.entry].values[index];
  // nameCapacity counts a terminating zero: a name of 4 characters needs a capacity of 5.
  if (value.name.size() + 1 > nameCapacity) return {RegistryStatus::MoreData};
  return {RegistryStatus::Success, {value.name, value.type, value.data.size()}};
}

RegistryResult<RegistryData> FileRegistry::QueryValue(RegistryKeyHandle key, const std::string& name,
                                                      std::size_t dataCapacity) {
  auto access = AccessKey(key, RegistryAccess::QueryValue);
  if (access.status != RegistryStatus::Success) return {access.status};
  if (!access.entry) return {RegistryStatus::NotFound};
  auto& values = access.contents.keys[*access.entry].values;
  const auto value = FindValue(values, name);
  if (value == values.end()) return {RegistryStatus::NotFound};
  // Unlike names, data is measured without a terminator: 8 bytes fit a capacity of 8.
  if (value->data.size() > dataCapacity) return {RegistryStatus::MoreData};
  return {RegistryStatus::Success, {value->type, value->data}};
}

RegistryStatus FileRegistry::SetValue(RegistryKeyHandle key, const std::string& name, RegistryValueType type,
                                      const std::string& data) {
  auto access = AccessKey(key, RegistryAccess::SetValue);
  if (access.status != RegistryStatus::Success) return access.status;
  // A key that existed only through keys below it gets its own entry with its first value; at
  // cannot throw here, since AccessKey found the handle.
  if (!access.entry) {
    const auto& record = m_handles.at(static_cast<std::uint32_t>(key));
    access.contents.keys.push_back(RegistryFileKey{record.root, record.path, {}});
    access.entry = access.contents.keys.size() - 1;
  }
  auto& values = access.contents.keys[*access.entry].values;
  // An existing value keeps the spelling of its name and takes the new type and data.
  if (const auto existing = FindValue(values, name); existing != values.end()) {
    existing->type = type;
    existing->data = data;
  } else {
    values.push_back(RegistryFileValue{name, type, data});
  }
  return Save(access.contents) ? RegistryStatus::Success : RegistryStatus::StorageFailure;
}

RegistryStatus FileRegistry::DeleteValue(RegistryKeyHandle key, const std::string& name) {
  auto access = AccessKey(key, RegistryAccess::SetValue);
  if (access.status != RegistryStatus::Success) return access.status;
  // The key's entry stays in the file when its last value is deleted.
  if (!access.entry) return RegistryStatus::NotFound;
  auto& values = access.contents.keys[*access.entry].values;
  const auto value = FindValue(values, name);
  if (value == values.end()) return RegistryStatus::NotFound;
  values.erase(value);
  return Save(access.contents) ? RegistryStatus::Success : RegistryStatus::StorageFailure;
}

RegistryStatus FileRegistry::CloseKey(RegistryKeyHandle key) {
  // A handle that was never given out, or is already closed, gives InvalidHandle.
  return m_handles.erase(static_cast<std::uint32_t>(key)) == 1 ? RegistryStatus::Success
                                                               : RegistryStatus::InvalidHandle;
}

}  // namespace meresszim
