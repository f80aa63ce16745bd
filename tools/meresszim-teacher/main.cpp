// meresszim-teacher key|check|grade …: the teacher's answer key, check and grade (teacher.h).
#include <QLocale>
#include <iostream>

#include "teacher.h"

int main(int argc, char* argv[]) {
  QLocale::setDefault(QLocale::c());  // numbers with a decimal point, as the CSV key needs them
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return meresszim::teacher::Run(arguments, meresszim::ModelConfiguration(), std::cout, std::cerr);
}
