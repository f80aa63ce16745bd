/*
 * Entry point: hands the arguments after the program name to Run and returns its exit status.
 */
#include <iostream>

#include "statool/statool.h"

int main(int argc, char* argv[]) {
  return meresszim::statool::Run({argv + 1, argv + argc}, std::cout, std::cerr);
}
