// The data folder's platform part on Linux and other POSIX systems. See data_folder.h.
#include <unistd.h>

#include "platform/data_folder.h"

namespace meresszim {

bool CanCreateFilesIn(const std::filesystem::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace meresszim
