/*
 * Builds the modal student-code window from its layout table and keeps it open until the OK
 * handler accepts a normalised code or the user cancels. AskStudentCode makes the dialog on the
 * stack, runs it and hands back code_ only after an accepted exit. Command1Click is the one place
 * that both sets code_ and calls accept, so an accepted dialog always carries a code.
 */
#include "ui/student_code_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "model/student_variant.h"
#include "ui/controls.h"
#include "ui/twips.h"

namespace meresszim {

// The named controls are looked up only after CreateControls has made them from the table. Focus
// goes to the text box last, so typing starts there.
StudentCodeDialog::StudentCodeDialog(QWidget* owner, Dialogs& dialogs) : QDialog(owner), dialogs_(dialogs) {
  setWindowTitle(QString::fromUtf8(kStudentCodeTitle));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowIcon(ProgramIcon());
  setModal(true);
  setFont(WindowFont());
  setFixedSize(TwipsToPixels(kStudentCodeClientWidth), TwipsToPixels(kStudentCodeClientHeight));
  CreateControls(*this, kStudentCodeControls);

  auto& text = Control<QLineEdit>(*this, "Text1");
  text.setMaxLength(32);  // room for blanks around the code; the check says what is wrong
  auto& ok = Control<QPushButton>(*this, "Command1");
  ok.setDefault(true);
  connect(&ok, &QPushButton::clicked, this, [this] { Command1Click(); });
  connect(&Control<QPushButton>(*this, "Command2"), &QPushButton::clicked, this, &QDialog::reject);
  text.setFocus();
}

void StudentCodeDialog::Command1Click() {
  auto& text = Control<QLineEdit>(*this, "Text1");
  code_ = NormalisedStudentCode(text.text().toStdString());
  if (code_) {
    accept();
    return;
  }
  // A malformed code leaves code_ empty and the dialog open. The text stays in the box, selected,
  // so the next keystroke replaces it.
  dialogs_.ShowMessage(kStudentCodeTitle, kMalformedStudentCode, MessageIcon::Exclamation);
  text.selectAll();
  text.setFocus();
}

// Reading code_ after an Accepted exit is sound because accept is reached only once code_ holds a
// value.
std::optional<std::string> StudentCodeDialog::AskStudentCode(QWidget* owner, Dialogs& dialogs) {
  StudentCodeDialog dialog(owner, dialogs);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.code_;
}

}  // namespace meresszim
