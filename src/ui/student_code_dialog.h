// "Hallgatói kód": the modal dialog that asks for the student's code before the main window,
// when the program gives each student a model of their own. It only reads the text; what a
// code is (model/student_variant.h) and where it is remembered (app/student_code.h) live below.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "ui/layout.h"

namespace meresszim {

inline constexpr std::array kStudentCodeControls = {
    ControlSpec{"Label1", ControlKind::WrappingLabel, "", 240, 120, 3975, 795,
                "Ez a gyakorlat minden hallgatónak saját modellt ad. Adja meg a hallgatói kódját "
                "(hat betű vagy számjegy):", "", 0},
    ControlSpec{"Text1", ControlKind::TextBox, "", 240, 1020, 2175, 375, "", "", 0},
    ControlSpec{"Command1", ControlKind::Button, "", 2640, 1020, 1575, 375, "O K", "", 0},
    ControlSpec{"Command2", ControlKind::Button, "", 2640, 1500, 1575, 375, "Mégse", "", 0},
};
inline constexpr int kStudentCodeClientWidth = 4455;
inline constexpr int kStudentCodeClientHeight = 2055;

inline constexpr char kStudentCodeTitle[] = "Hallgatói kód";
inline constexpr char kMalformedStudentCode[] =
    "A hallgatói kód hat betűből vagy számjegyből áll (például ABC123). Kérem, adja meg újra!";

class StudentCodeDialog final : public QDialog {
 public:
  // Asks until a well-formed code is given (upper-cased), or returns nothing after "Mégse",
  // Esc or closing the window. A malformed code is reported through `dialogs`.
  static std::optional<std::string> AskStudentCode(QWidget* owner, Dialogs& dialogs);

 private:
  StudentCodeDialog(QWidget* owner, Dialogs& dialogs);
  void Command1Click();  // "O K"

  Dialogs& dialogs_;
  std::optional<std::string> code_;
};

}  // namespace meresszim
