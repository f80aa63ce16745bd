/*
 * Builds the modal column dialog from its layout table and fills its list with the open design
 * file's columns. The user marks the factor columns; O K passes one flag per list row to
 * FactorBlockStart, which checks them against the factor count and gives either the first factor
 * column or a message, which keeps the dialog open. ChooseFactorColumns creates the dialog for a
 * single use, runs it and returns firstFactorColumn_, which stays kColumnDialogCancelled unless O
 * K was accepted.
 */
#include "ui/form2.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "series/design_file.h"
#include "ui/controls.h"
#include "ui/twips.h"

namespace meresszim {

Form2::Form2(QWidget* owner, const ProgramState& state, Dialogs& dialogs)
    : QDialog(owner), state_(state), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Az oszlopok beállítása..."));
  // No What's This button on this dialog's title bar.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setModal(true);
  setFont(WindowFont());
  setFixedSize(TwipsToPixels(kForm2ClientWidth), TwipsToPixels(kForm2ClientHeight));
  CreateControls(*this, kForm2Controls);  // in tab order

  auto& ok = Control<QPushButton>(*this, "Command1");
  // As the default button, O K is also run by Enter.
  ok.setDefault(true);
  connect(&ok, &QPushButton::clicked, this, [this] { Command1Click(); });
  // "Mégse", Esc and the window frame all cancel; the loader then closes the file.
  connect(&Control<QPushButton>(*this, "Command2"), &QPushButton::clicked, this, &QDialog::reject);

  auto& list = Control<QListWidget>(*this, "List1");
  // ShowsWholeNames decides from the file's path how the column entries are written.
  const bool wholeNames = ShowsWholeNames(state_.Slot.DataFilePath);
  for (const std::string& entry : ColumnListEntries(state_.Slot.DataFileHandle, wholeNames))
    list.addItem(QString::fromStdString(entry));
  QString instruction = QStringLiteral(
      "Jelölje ki a faktorokat tartalmazó oszlopokat. A faktoroknak egymás utáni oszlopokban kell "
      "következniük.");
  // A non-empty sheet note is appended, so the font is fitted to the whole instruction.
  if (const std::string sheet = DesignSheetNote(state_.Slot.DataFileHandle); !sheet.empty())
    instruction += QLatin1Char(' ') + QString::fromStdString(sheet);
  Control<QLabel>(*this, "Label1").setText(instruction);
  FitCaptionFont(Control<QWidget>(*this, "Label1"), {instruction});
}

void Form2::Command1Click() {
  const auto& list = Control<QListWidget>(*this, "List1");
  std::vector<bool> selected;
  // One flag per list row, in list order.
  for (int i = 0; i < list.count(); ++i) selected.push_back(list.item(i)->isSelected());
  UserMessage problem;
  const auto start = FactorBlockStart(selected, state_.FactorCount, problem);
  if (!start) {
    dialogs_.ShowMessage(problem.title, problem.text, problem.icon);
    return;  // the dialog stays open with the selection unchanged
  }
  firstFactorColumn_ = *start;
  accept();
}

std::int16_t Form2::ChooseFactorColumns(QWidget* owner, const ProgramState& state, Dialogs& dialogs) {
  Form2 dialog(owner, state, dialogs);
  // exec blocks until accept or reject; after reject, firstFactorColumn_ keeps its initial
  // kColumnDialogCancelled.
  dialog.exec();
  return dialog.firstFactorColumn_;
}

}  // namespace meresszim
