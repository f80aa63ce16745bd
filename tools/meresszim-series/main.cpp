// meresszim-series DESIGN [--first-column N]
#include <unistd.h>

#include <iostream>

#include "runner.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return meresszim::RunSeriesCommand(arguments, meresszim::ModelConfiguration(), std::cout, std::cerr,
                                     isatty(STDERR_FILENO) == 1);
}
