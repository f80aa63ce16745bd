// The registry kept in one text file (docs/registry-format.md). Every call reads the file
// afresh, so several instances and processes see one store; every change rewrites it
// through a temporary file and a rename, so a reader never sees half a file. Two processes
// changing it at the same moment may lose one change, as with any unlocked store.
// A file that cannot be read or parsed makes every call fail and is never overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/registry.h"
#include "platform/registry_file.h"

namespace meresszim {

class FileRegistry final : public Registry {
 public:
  explicit FileRegistry(std::filesystem::path file);

  RegistryResult<RegistryKeyHandle> OpenKey(RegistryRoot root, const std::string& subKey,
                                            RegistryAccessMask access) override;
  RegistryResult<RegistryKeyHandle> CreateKey(RegistryRoot root, const std::string& subKey,
                                              RegistryAccessMask access) override;
  RegistryResult<RegistryValueInfo> EnumValue(RegistryKeyHandle key, std::uint32_t index,
                                              std::size_t nameCapacity) override;
  RegistryResult<RegistryData> QueryValue(RegistryKeyHandle key, const std::string& name,
                                          std::size_t dataCapacity) override;
  RegistryStatus SetValue(RegistryKeyHandle key, const std::string& name, RegistryValueType type,
                          const std::string& data) override;
  RegistryStatus DeleteValue(RegistryKeyHandle key, const std::string& name) override;
  RegistryStatus CloseKey(RegistryKeyHandle key) override;

 private:
  struct OpenKeyRecord {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string path;
    RegistryAccessMask access = 0;
  };
  // The store and the key a handle names, after the checks every value call makes. A key
  // that exists only because keys below it are listed has no entry (and no values) yet.
  struct KeyAccess {
    RegistryStatus status = RegistryStatus::Success;
    RegistryFileContents contents{};
    std::optional<std::size_t> entry{};
  };

  bool Load(RegistryFileContents& contents) const;
  bool Save(const RegistryFileContents& contents) const;
  RegistryResult<RegistryKeyHandle> AddHandle(RegistryRoot root, const std::string& path,
                                              RegistryAccessMask access);
  KeyAccess AccessKey(RegistryKeyHandle handle, RegistryAccessMask needed);
  // Beside the file, with this process's number in its name.
  std::filesystem::path TemporaryFile() const;

  std::filesystem::path m_file;
  std::map<std::uint32_t, OpenKeyRecord> m_handles;
  std::uint32_t m_nextHandle = 1;
};

// Why the registry file at `file` cannot be read, as "FILE:LINE: what is wrong"; empty when it
// can be (or does not exist).
std::string RegistryFileProblem(const std::filesystem::path& file);

// $XDG_CONFIG_HOME/meresszim/registry.txt, or ~/.config/meresszim/registry.txt; on Windows
// %APPDATA%\meresszim\registry.txt.
std::filesystem::path DefaultRegistryFile();

}  // namespace meresszim
