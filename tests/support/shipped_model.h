// The program-wide state with the shipped model loaded, as a window-less caller loads it.
#pragma once

#include "app/configuration.h"

namespace meresszim {

inline ProgramState ShippedModel() {
  ProgramState state;
  state.DecimalSeparator = ".";
  LoadModelConfiguration(state, ModelConfiguration());
  return state;
}

}  // namespace meresszim
