// The registry of the machine the program runs on: Windows' own, or elsewhere our stand-in in
// DefaultRegistryFile(). One per program; the help class and the student's code use it.
#pragma once

#include "platform/file_registry.h"
#include "platform/windows_registry.h"

namespace meresszim {

class HostRegistry final {
 public:
  Registry& Get() { return m_registry; }

 private:
#ifdef _WIN32
  WindowsRegistry m_registry;
#else
  FileRegistry m_registry{DefaultRegistryFile()};
#endif
};

}  // namespace meresszim
