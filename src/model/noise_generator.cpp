#include "model/noise_generator.h"

#include <chrono>
#include <random>

#if defined(__linux__)
#include <time.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace meresszim {

std::uint64_t ClockTicks() {
#if defined(__linux__)
  // The coarse clock is read from the vDSO without a system call; its tick of a few
  // milliseconds does not matter because the reading is mixed into the state.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
#elif defined(_WIN32)
  // The same on Windows: the tick count is read from memory the system keeps up to date, where
  // the steady clock asks the kernel (and, under wine, crosses to the host) at every reading,
  // fifty times a measurement.
  return static_cast<std::uint64_t>(GetTickCount64()) * 1'000'000ULL;
#else
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

std::uint64_t NoiseGenerator::InitialState() {
  // Two programs started within one clock tick must not measure the same errors.
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
         static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace meresszim
