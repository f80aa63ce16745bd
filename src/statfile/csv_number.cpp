// The rare slow path of reading a CSV number; see csv_number.h.
#include "statfile/csv_number.h"

#include "statfile/system_calls.h"

#include <cstdlib>

namespace meresszim::statfile {

double ParseOutOfRange(const char* text) {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return ::strtod_l(text, nullptr, c);
}

}  // namespace meresszim::statfile
