// The sample design files a student finds in "Adatok", made from the model's own factor ranges
// when the program is built, so that every run of them is inside the ranges of the model the
// program holds, the shipped one or a teacher's.
#pragma once

#include <string>
#include <vector>

#include "openfile/session.h"

namespace meresszim {

struct SampleDesign {
  std::string name;                        // the file's name without its extension
  std::vector<std::string> variables;      // "X1" … "Xn", after any other column
  std::vector<std::vector<double>> runs;   // one value per variable
};

// With n = FactorCount, the centre and half-width of each range c ± h:
// - "teljes_faktoros": the two-level full factorial at c ± h/2 (2^n runs, standard order)
//   followed by 3 centre points; beyond 7 factors the 128-run fraction whose further factors
//   are products of two of the first seven;
// - "kozponti_osszetett": the rotatable central composite design: the same factorial at
//   c ± h/α, α = (2^n)^¼, its 2n axial points at the ranges' ends, and 4 centre points;
// - "sorrend_es_faktorok": the factorial runs and 2 centre points in a random order, after a
//   run-order column "SORREND" (1, 2, …), for trying the column dialog.
// Values are rounded to four significant digits of their range and never leave it.
std::vector<SampleDesign> MakeSampleDesigns(const ProgramState& model);

}  // namespace meresszim
