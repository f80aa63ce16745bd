// POSIX's setenv and unsetenv, which the tests use to set the environment of the code under
// test; on Windows over the C runtime's _putenv_s.
#pragma once

#include <stdlib.h>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
