#include "statfile/dataset.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace meresszim::statfile {

void AdviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  ::madvise(block, bytes, MADV_HUGEPAGE);  // only advice: the system may refuse
#endif
}

}  // namespace meresszim::statfile
