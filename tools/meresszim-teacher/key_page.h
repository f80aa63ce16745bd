// The answer key of a class: each code's optimum (factor settings and response) and the
// coefficients that differ between students, as a table on the terminal, a CSV file with every
// figure at full precision, or a page to read and print, rounded to what a teacher reads.
#pragma once

#include <string>
#include <vector>

#include "app/configuration.h"
#include "class_list.h"

namespace meresszim::teacher {

std::string KeyTable(const ConfigurationTable& table, const std::vector<Student>& students);
std::string KeyCsv(const ConfigurationTable& table, const std::vector<Student>& students);
std::string KeyPage(const ConfigurationTable& table, const std::vector<Student>& students);

}  // namespace meresszim::teacher
