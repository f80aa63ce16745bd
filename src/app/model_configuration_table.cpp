// The configuration compiled into the program. MERESSZIM_SERIES_TABLE selects the variant
// that shows the series-mode controls; every other entry is the same.
#include "app/configuration.h"

namespace meresszim {

const ConfigurationTable& ModelConfiguration() {
  static const ConfigurationTable table{
      {0, "3"},
      {1, "0"},    {2, "240"},  {3, "13"},  {4, "-4"},  {5, "4"},
      {6, "210"},  {7, "490"},  {8, "250"}, {9, "-2"},  {10, "2"},
      {11, "0"},   {12, "100"}, {13, "42"}, {14, "-2"}, {15, "2"},
      {100, "12"}, {101, "4,3"}, {102, "2,3"}, {103, "-5"}, {104, "6"},  {105, "4,3"},
      {106, "-5"}, {107, "4"},   {108, "4,3"}, {109, "21"}, {110, "-5"}, {111, "-50"},
      {200, "2"},
      {201, "1"},
      {202, "2"},
      {203, "1"},
      {204, "0"},
#if defined(MERESSZIM_SERIES_TABLE)
      {999, "1"},
#else
      {999, "0"},
#endif
  };
  return table;
}

}  // namespace meresszim
