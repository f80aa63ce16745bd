// The Windows registry itself behind Registry: the same handles, rights and statuses as the
// FileRegistry stand-in, so that the help class runs unchanged on both. Names and string data
// are UTF-8 here and UTF-16 in the registry.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <map>

#include "platform/registry.h"

namespace meresszim {

class WindowsRegistry final : public Registry {
 public:
  WindowsRegistry() = default;
  WindowsRegistry(const WindowsRegistry&) = delete;
  WindowsRegistry& operator=(const WindowsRegistry&) = delete;
  ~WindowsRegistry() override;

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
  RegistryResult<RegistryKeyHandle> Keep(void* key);
  void* Find(RegistryKeyHandle key) const;

  std::map<std::uint32_t, void*> m_keys;  // our handles of open HKEYs
  std::uint32_t m_next = 1;
};

}  // namespace meresszim

#endif
