#include "app/startup.h"

#include "platform/path_separator.h"
#include "openfile/result_file.h"
#include "ui/whats_this.h"

namespace meresszim {

std::unique_ptr<Form1> Main(ProgramState& state, Dialogs& dialogs, const ConfigurationTable& table,
                            const std::string& programDir, ProgramHelp* help) {
  SetApplicationHelpFile(JoinPath(programDir, "Sugo.chm") + "::/WhatTopic.txt");
  LoadFactorCount(state, table);
  LoadSeriesModeSwitch(state, table);

  auto form = std::make_unique<Form1>(state, dialogs, programDir);  // its load handler sets DecimalSeparator
  if (help != nullptr) {
    form->SetHelpHandler([help, window = form.get(), programDir] {
      help->ShowStartTopic(*window, programDir);
    });
  }
  if (!state.SeriesModeEnabled) form->HideSeriesControls();
  form->show();

  form->PrepareGrid();
  for (int i = 1; i <= state.FactorCount; ++i) {
    LoadFactor(state, table, i);
    form->FillGridRow(i);
  }
  form->SetLabel1Caption(QString::fromUtf8(kResultFileHint));
  state.Slot.DataFileOpen = false;
  form->PutFocusOnFirstValue();
  LoadCoefficients(state, table);
  LoadErrorSettings(state, table);
  return form;
}

}  // namespace meresszim
