// Compiled help files written by the tests themselves. chmcmd compresses #WINDOWS, #STRINGS
// and #IVB; these files keep every object uncompressed, so that a test can put any bytes there.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace meresszim {

// Objects by their path inside the file ("/#IVB", "/a.htm"); the names must fit one 4 KiB
// directory chunk.
QByteArray SmallChm(const std::map<QByteArray, QByteArray>& objects);

// A window type of #WINDOWS: its name, an offset into #STRINGS, and its rectangle.
struct WindowTypeRecord {
  std::uint32_t name = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};
QByteArray WindowsObject(const std::vector<WindowTypeRecord>& types);

// Writes bytes to path; false when that fails.
bool WriteFile(const QString& path, const QByteArray& bytes);

void AppendU32(QByteArray& bytes, std::uint32_t value);

}  // namespace meresszim
