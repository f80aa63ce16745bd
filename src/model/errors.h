// The one typed error of the program's core. A broken configuration or a value outside a
// transformation's domain ends up here; the window's handlers turn it into the error report.
#pragma once

#include <stdexcept>
#include <string>

namespace meresszim {

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(const std::string& description) : std::runtime_error(description) {}
};

// Throws RunTimeError from out of line, so that the checks on every measurement's path stay
// small enough to be inlined.
[[noreturn, gnu::cold, gnu::noinline]] inline void RaiseRunTimeError(const std::string& description) {
  throw RunTimeError(description);
}

}  // namespace meresszim
