// Stands in for a test program that a build cannot run; says why and reports the test skipped.
#include <cstdio>

int main() {
  std::printf("Skipped: %s\n", MERESSZIM_SKIP_REASON);
  return 77;
}
