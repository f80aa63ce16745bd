// The shipped model loaded, as a window-less caller loads it.
#pragma once

#include "app/configuration.h"

namespace meresszim {

inline ProcessModel ShippedModel() {
  ProcessModel model;
  LoadModelConfiguration(model, ModelConfiguration(), ".");
  return model;
}

}  // namespace meresszim
