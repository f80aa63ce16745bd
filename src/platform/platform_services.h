// The platform services the help class runs on, handed in by reference so that tests can
// point them at a temporary folder, and the real ones owned together for the program.
#pragma once

#include "platform/dialogs.h"
#include "platform/host_registry.h"
#include "platform/file_system.h"
#include "platform/system_info.h"
#include "platform/version_resources.h"

namespace meresszim {

struct PlatformServices {
  Registry& registry;
  FileSystem& fileSystem;
  SystemInfo& system;
  VersionResources& versionResources;
  Dialogs& dialogs;
};

// The host's services: on Windows its registry and version resources, elsewhere the registry
// in DefaultRegistryFile() and PE version resources read from the file; the host's file
// system and system, and the program's message boxes. Must outlive every user of Services().
class HostPlatform final {
 public:
  explicit HostPlatform(Dialogs& dialogs) : m_dialogs(dialogs) {}
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  PlatformServices Services() { return {m_registry.Get(), m_fileSystem, m_system, m_versionResources, m_dialogs}; }

 private:
  HostRegistry m_registry;
#ifdef _WIN32
  WindowsVersionResources m_versionResources;
#else
  PeVersionResources m_versionResources;
#endif
  HostFileSystem m_fileSystem;
  HostSystem m_system;
  Dialogs& m_dialogs;
};

}  // namespace meresszim
