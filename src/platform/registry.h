// The platform registry: predefined root keys holding keys with named values, reached
// through open handles as on Windows (open, enumerate, query, create, set, delete, close).
// FileRegistry keeps it in a text file; on Windows, WindowsRegistry is the real one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace meresszim {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };

// The Windows type codes; any other code is stored and returned unchanged.
enum class RegistryValueType : std::uint32_t { String = 1, ExpandString = 2, Binary = 3, DWord = 4 };

using RegistryAccessMask = std::uint32_t;
namespace RegistryAccess {
inline constexpr RegistryAccessMask QueryValue = 0x0001;
inline constexpr RegistryAccessMask SetValue = 0x0002;
inline constexpr RegistryAccessMask CreateSubKey = 0x0004;
inline constexpr RegistryAccessMask AllAccess = 0xF003F;
}  // namespace RegistryAccess

enum class RegistryStatus {
  Success,
  NotFound,          // no such key or value, or the key was deleted while open
  AccessDenied,      // the handle was opened without the right the call needs
  InvalidHandle,     // not an open handle of this registry
  InvalidParameter,  // a malformed key path
  MoreData,          // the caller's buffer is too small for the name or the data
  NoMoreItems,       // enumeration index past the last value
  StorageFailure,    // the store could not be read or written
};

template <typename T>
struct RegistryResult {
  RegistryStatus status = RegistryStatus::Success;
  T value{};
  bool ok() const { return status == RegistryStatus::Success; }
};

enum class RegistryKeyHandle : std::uint32_t {};

struct RegistryValueInfo {
  std::string name;
  RegistryValueType type = RegistryValueType::String;
  std::size_t dataSize = 0;
};

struct RegistryData {
  RegistryValueType type = RegistryValueType::String;
  std::string bytes;  // string data carries its terminating null, as the writer stored it
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Key paths use "\" between keys whatever the file system's separator; an empty path is the root.
  virtual RegistryResult<RegistryKeyHandle> OpenKey(RegistryRoot root, const std::string& subKey,
                                                    RegistryAccessMask access) = 0;
  // Opens the key, creating it (and the keys above it) when it does not exist.
  virtual RegistryResult<RegistryKeyHandle> CreateKey(RegistryRoot root, const std::string& subKey,
                                                      RegistryAccessMask access) = 0;
  // nameCapacity counts the terminating null, as a Windows name buffer does.
  virtual RegistryResult<RegistryValueInfo> EnumValue(RegistryKeyHandle key, std::uint32_t index,
                                                      std::size_t nameCapacity) = 0;
  // An empty name reads the key's unnamed default value.
  virtual RegistryResult<RegistryData> QueryValue(RegistryKeyHandle key, const std::string& name,
                                                  std::size_t dataCapacity) = 0;
  virtual RegistryStatus SetValue(RegistryKeyHandle key, const std::string& name, RegistryValueType type,
                                  const std::string& data) = 0;
  virtual RegistryStatus DeleteValue(RegistryKeyHandle key, const std::string& name) = 0;
  virtual RegistryStatus CloseKey(RegistryKeyHandle key) = 0;
};

// Closes an open key when it goes out of scope, so that no path leaves a key open.
class OpenRegistryKey final {
 public:
  OpenRegistryKey(Registry& registry, RegistryKeyHandle handle) : m_registry(registry), m_handle(handle) {}
  OpenRegistryKey(const OpenRegistryKey&) = delete;
  OpenRegistryKey& operator=(const OpenRegistryKey&) = delete;
  ~OpenRegistryKey() {
    if (m_open) m_registry.CloseKey(m_handle);
  }

  RegistryKeyHandle handle() const { return m_handle; }
  RegistryStatus Close() {
    m_open = false;
    return m_registry.CloseKey(m_handle);
  }

 private:
  Registry& m_registry;
  RegistryKeyHandle m_handle;
  bool m_open = true;
};

}  // namespace meresszim
