// A disk that refuses every write, for as long as a FullDisk lives: the process's file-size
// limit is 0, so each write fails with EFBIG as it would with ENOSPC, and the library's own
// failure paths (a commit that fails, its rollback) run for real. Windows has no such limit:
// there the tests that need one are left out (tests/windows-skips.txt).
#pragma once

#include <gtest/gtest.h>

#include <csignal>

#ifdef _WIN32
namespace meresszim {
class FullDisk final {
 public:
  FullDisk() { ADD_FAILURE() << "no file-size limit to fill the disk with on Windows"; }
};
}  // namespace meresszim
#else
#include <sys/resource.h>

namespace meresszim {

class FullDisk final {
 public:
  FullDisk() {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a failing write, not a killed process
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = 0;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace meresszim
#endif
