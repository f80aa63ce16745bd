// "Az oszlopok beállítása...": the modal dialog in which the user marks the factor columns of a
// design file that holds other variables too. Built anew each time it is shown.
#pragma once

#include <QDialog>
#include <cstdint>

#include "openfile/session.h"
#include "platform/dialogs.h"

namespace meresszim {

class Form2 final : public QDialog {
 public:
  // Shows the dialog for the open design file and returns the number of variables before the
  // first factor column, or kColumnDialogCancelled after "Mégse" (or closing the window).
  static std::int16_t ChooseFactorColumns(QWidget* owner, const ProgramState& state, Dialogs& dialogs);

 private:
  Form2(QWidget* owner, const ProgramState& state, Dialogs& dialogs);
  void Command1Click();  // "O K"

  const ProgramState& state_;
  Dialogs& dialogs_;
  std::int16_t firstFactorColumn_ = kColumnDialogCancelled;
};

}  // namespace meresszim
