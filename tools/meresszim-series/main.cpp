// meresszim-series DESIGN [--first-column N] [--code CODE] [--drop-unkept]
#include <unistd.h>

#include <iostream>

#include "app/student_code.h"
#include "platform/file_registry.h"
#include "platform/host_registry.h"
#include "runner.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The code the program remembered for this account, read only for a model with variants.
  std::string remembered, problem;
  if (meresszim::VariantsEnabled(meresszim::ModelConfiguration())) {
    meresszim::HostRegistry registry;
    remembered = meresszim::RememberedStudentCode(registry.Get());
    if (remembered.empty()) problem = meresszim::RegistryFileProblem(meresszim::DefaultRegistryFile());
  }
  return meresszim::RunSeriesCommand(arguments, meresszim::ModelConfiguration(), std::cout, std::cerr,
                                     isatty(STDERR_FILENO) == 1, remembered, problem);
}
