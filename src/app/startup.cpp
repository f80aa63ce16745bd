#include "app/startup.h"

#include <QCoreApplication>
#include <QVariant>

#include "ui/result_file.h"

namespace meresszim {

namespace {
constexpr const char* kHelpFileProperty = "meresszimHelpFile";
}

std::string ApplicationHelpFile() {
  return QCoreApplication::instance()->property(kHelpFileProperty).toString().toStdString();
}

std::unique_ptr<Form1> Main(ProgramState& state, Dialogs& dialogs, const ConfigurationTable& table,
                            const std::string& programDir) {
  QCoreApplication::instance()->setProperty(kHelpFileProperty,
                                            QString::fromStdString(programDir + "/Sugo.chm::/WhatTopic.txt"));
  LoadFactorCount(state, table);
  LoadSeriesModeSwitch(state, table);

  auto form = std::make_unique<Form1>(state, dialogs, programDir);  // its load handler sets DecimalSeparator
  if (!state.SeriesModeEnabled) form->HideSeriesControls();
  form->show();

  form->PrepareGrid();
  for (int i = 1; i <= state.FactorCount; ++i) {
    LoadFactor(state, table, i);
    form->FillGridRow(i);
  }
  form->SetLabel1Caption(QString::fromUtf8(kResultFileHint));
  state.DataFileOpen = false;
  form->PutFocusOnFirstValue();
  LoadCoefficients(state, table);
  LoadErrorSettings(state, table);
  return form;
}

}  // namespace meresszim
