// A model table written as text, the form in which a teacher hands the build a model of their
// own: one entry a line, the key, blanks, then the text exactly as the table holds it
// ("101  4,3"); "#" starts a comment. Reading it also checks the rules a usable model keeps, so
// that a broken model fails the build with the line to fix instead of misbehaving in class.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>

#include "app/configuration.h"

namespace meresszim {

// Every problem found, one a line, each as "NAME:LINE: hiba: …".
class ModelTableError final : public std::runtime_error {
 public:
  explicit ModelTableError(const std::string& messages) : std::runtime_error(messages) {}
};

struct ModelTableFile {
  ConfigurationTable table{};
  std::map<std::uint16_t, int> lines;  // the line each key stands on
};

// Reads and checks the table; name is the file's name as messages show it.
ModelTableFile ReadModelTable(std::istream& in, const std::string& name);

}  // namespace meresszim
