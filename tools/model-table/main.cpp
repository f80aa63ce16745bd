// model-table-compiler TABLE OUTPUT.cpp [--series-mode]
// Reads and checks a model table written as text and writes the C++ source that holds it
// encoded, with the ModelConfiguration() that decodes it. --series-mode sets key 999 to "1",
// the variant of the table that shows the series-mode controls. A table with per-student
// variants (key 998) gets the build's secret as key 997. Beside the source it writes
// OUTPUT.cpp.txt, the table as compiled in (secret included), for the check that no text of it
// can be read from the package; like the source, it stays in the build folder.
#include <QLocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "app/table_codec.h"
#include "model_table_file.h"

namespace {

std::uint64_t RandomKey() {
  std::random_device random;
  return (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

// The compiled table as text, one "key  text" a line, as a model table is written.
std::string PlainTable(const meresszim::ConfigurationTable& table) {
  std::ostringstream out;
  for (const auto& [key, text] : table.Entries()) out << key << "  " << text << "\n";
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (out.flush()) return true;
  std::cerr << path << ": hiba: nem írható\n";
  return false;
}

std::string CppSource(const std::vector<std::uint8_t>& encoded, std::uint64_t key) {
  std::ostringstream out;
  out << "// Written by model-table-compiler; do not edit. The model's table, encoded.\n"
         "#include \"app/table_codec.h\"\n\n"
         "namespace meresszim {\n\nnamespace {\n\n"
         "constexpr std::uint8_t kEncodedTable[] = {";
  char hex[8];
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02x,", encoded[i]);
    out << (i % 16 == 0 ? "\n    " : " ") << hex;
  }
  out << "\n};\n";
  out << "constexpr std::uint64_t kTableKey = " << key
      << "ULL;\n\n"
         "}  // namespace\n\n"
         "const ConfigurationTable& ModelConfiguration() {\n"
         "  static const ConfigurationTable table = DecodeConfigurationTable(kEncodedTable, kTableKey);\n"
         "  return table;\n"
         "}\n\n"
         "}  // namespace meresszim\n";
  return out.str();
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  bool seriesMode = false;
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    if (argument == "--series-mode")
      seriesMode = true;
    else
      paths.push_back(argument);
  }
  if (paths.size() != 2) {
    std::cerr << "Használat: model-table-compiler TÁBLÁZAT KIMENET.cpp [--series-mode]\n";
    return 2;
  }
  QLocale::setDefault(QLocale::c());  // texts are checked the same way whatever the build machine's locale

  const std::filesystem::path tablePath = paths[0];
  std::ifstream in(tablePath);
  if (!in) {
    std::cerr << tablePath.string() << ": hiba: a modelltáblázat nem nyitható meg\n";
    return 1;
  }
  try {
    meresszim::ModelTableFile file = meresszim::ReadModelTable(in, tablePath.string());
    meresszim::ConfigurationTable table =
        seriesMode ? file.table.With(meresszim::kSeriesModeKey, "1") : std::move(file.table);
    if (meresszim::VariantsEnabled(table)) {
      char secret[33];
      std::snprintf(secret, sizeof secret, "%016llx%016llx", static_cast<unsigned long long>(RandomKey()),
                    static_cast<unsigned long long>(RandomKey()));
      table = table.With(meresszim::kVariantSecretKey, secret);
    }
    const std::uint64_t key = RandomKey();
    if (!WriteFile(paths[1] + ".txt", PlainTable(table)) ||
        !WriteFile(paths[1], CppSource(meresszim::EncodeConfigurationTable(table, key), key)))
      return 1;
  } catch (const meresszim::ModelTableError& error) {
    std::cerr << error.what();
    return 1;
  } catch (const std::exception& error) {
    std::cerr << tablePath.string() << ": hiba: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
