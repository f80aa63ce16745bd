// Reading a handed-in file: the factor values and results of a result file or a run design, in
// any format the data-file library reads, with every value that cannot be a measurement (not a
// finite number, a file that is not a regular one) refused with the case and column named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/process_model.h"

namespace meresszim::teacher {

// The measurements of a result file or run design, rows with a missing value left out (the
// result file's empty last case).
struct Measurements {
  std::vector<std::int32_t> caseNos;
  std::vector<std::vector<double>> factors;
  std::vector<double> results;
  std::string label;
  std::string resultColumn;  // the column the results were read from
};

// Reads the measurements of `path`: the factors from X1 … Xn, or else the n number variables
// before the first result column; the results from `column`, or when empty the last of
// EREDMENY, EREDMENY2, … . An empty text on success, else why not (in Hungarian).
std::string ReadMeasurements(const ProcessModel& model, const std::string& path, const std::string& column,
                             Measurements& read);

}  // namespace meresszim::teacher
