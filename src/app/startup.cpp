/*
 * Builds the main window and settles the student's code. StudentCodeForProgram runs first and
 * returns the code to use, asking for it, confirming it and remembering it through the dialogs and
 * the registry. Main then loads the configuration into ProgramState step by step around the
 * window's setup.
 */
#include "app/startup.h"

#include "app/student_code.h"
#include "platform/path_separator.h"
#include "openfile/result_file.h"
#include "ui/student_code_dialog.h"
#include "ui/whats_this.h"

namespace meresszim {

std::unique_ptr<Form1> Main(ProgramState& state, Dialogs& dialogs, const ConfigurationTable& table,
                            const std::string& programDir, ProgramHelp* help, const std::string& studentCode) {
  SetApplicationHelpFile(JoinPath(programDir, "Sugo.chm") + "::/WhatTopic.txt");
  LoadFactorCount(state, table);
  LoadSeriesModeSwitch(state, table);

  // The factor values below are read with state.DecimalSeparator, so they must follow the form's
  // creation.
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
    LoadFactor(state, table, state.DecimalSeparator, i);
    form->FillGridRow(i);
  }
  form->SetLabel1Caption(QString::fromUtf8(kResultFileHint));
  state.Slot.DataFileOpen = false;
  form->PutFocusOnFirstValue();
  LoadCoefficients(state, table, state.DecimalSeparator);
  LoadStudentModel(state, table, state.DecimalSeparator, studentCode);
  LoadErrorSettings(state, table, state.DecimalSeparator);
  if (!state.StudentCode.empty()) {
    form->setWindowTitle(form->windowTitle() + QStringLiteral(" – ") + QString::fromStdString(state.StudentCode));
    form->ShowStudentCode(state.StudentCode);
  }
  return form;
}

std::string StudentCodeConfirmation(const std::string& code) {
  std::string spaced;
  // Example: "AB12" becomes "A B 1 2", one character per space-separated place, so the student can
  // check each.
  for (const char c : code) spaced += (spaced.empty() ? "" : " ") + std::string(1, c);
  return "Az Ön hallgatói kódja:\r\n\r\n          " + spaced +
         "\r\n\r\nEzzel a kóddal kap saját modellt, és a tanár e kód szerint értékeli a méréseit. Helyes?";
}

std::optional<std::string> StudentCodeForProgram(const ConfigurationTable& table, Registry& registry,
                                                 Dialogs& dialogs, StudentCodeRequest request) {
  // Without variants the answer is an empty code, not a cancel, so the program still starts.
  if (!VariantsEnabled(table)) return std::string();
  // A remembered non-empty code is reused only when no --uj-kod, no --kod and no true key 996 asks
  // otherwise.
  if (!request.askAgain && request.code.empty() && !AsksCodeEveryStart(table))
    if (std::string remembered = RememberedStudentCode(registry); !remembered.empty()) return remembered;
  std::optional<std::string> code;
  if (!request.code.empty()) code = NormalisedStudentCode(request.code);
  // A mistyped code gives the student another's model: the code is confirmed before it is kept.
  while (true) {
    if (!code) code = StudentCodeDialog::AskStudentCode(nullptr, dialogs);
    // Cancelling the dialog ends the start; answering No clears the code, so the next round asks
    // in the dialog, even for a code given with --kod.
    if (!code) return std::nullopt;
    if (dialogs.AskYesNo(kStudentCodeTitle, StudentCodeConfirmation(*code), MessageIcon::Question)) break;
    code.reset();
  }
  RememberStudentCode(registry, *code);
  return code;
}

}  // namespace meresszim
