// meresszim-series: what "Tallózás..." and "Start" do to a design file, without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/configuration.h"

namespace meresszim {

enum RunnerExitStatus { kRunnerSuccess = 0, kRunnerFailed = 1, kRunnerUsage = 2, kRunnerRunTimeError = 3 };

// Runs the command line `arguments` (without the program name) with the model of `table`.
// Hungarian messages go to `err`, the success message to `out`; progress is drawn on `err`
// when `showProgress` is set. With a table that gives each student a model of their own, the
// model is that of --code, or else of `rememberedCode` (the code the program remembered for this
// account); without either the command refuses, naming the damaged line of the settings file
// when `registryProblem` says why no code was remembered. A design whose last variables are
// results of earlier runs (EREDMENY, EREDMENY2, …) needs no --first-column.
int RunSeriesCommand(const std::vector<std::string>& arguments, const ConfigurationTable& table, std::ostream& out,
                     std::ostream& err, bool showProgress, const std::string& rememberedCode = {},
                     const std::string& registryProblem = {});

}  // namespace meresszim
