// What a pass is worth: the chance that a file measured on another student's model, at the same
// factor settings, would pass the check of this student's model; and which models of a class a
// file fits. Both go through the exact error law: another model's measurements are simulated by
// drawing sums of 50 uniforms, as the program does, and judged by the same bounds.
#pragma once

#include <string>
#include <vector>

#include "app/configuration.h"
#include "check.h"
#include "model/process_model.h"

namespace meresszim::teacher {

// The models of `count` students with codes drawn at random (the same ones on every run), none
// of them `except`: what "another student" means when no class is named.
std::vector<ProcessModel> SampleOfOtherModels(const ConfigurationTable& table, const std::string& except,
                                              int count);

// The chance that a file measured on one of `others` (each equally likely) at the factor
// settings `factors` passes the check of `own`'s model. NaN without other models.
double OtherModelPassChance(const ProcessModel& own, const std::vector<const ProcessModel*>& others,
                            const std::vector<std::vector<double>>& factors);

// Per-file figures against a class: the codes whose models the measurements pass, and the code
// whose model they fit best (largest likelihood under the error law; empty when none can give
// every measurement).
struct ClassFit {
  std::vector<std::string> passes;
  std::string best;
};
ClassFit FitAgainstClass(const std::vector<ProcessModel>& models,
                         const std::vector<std::vector<double>>& factors, const std::vector<double>& results);

}  // namespace meresszim::teacher
