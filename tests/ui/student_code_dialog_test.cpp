// "Hallgatói kód": typed codes are checked, upper-cased and asked again when malformed; "Mégse"
// gives nothing. Driven through the dialog's own controls on the offscreen platform.
#include "ui/student_code_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "support/scripted_dialogs.h"
#include "ui/controls.h"

namespace meresszim {
namespace {

// One scripted run: `typed` holds the entries in order, `cancelAtEnd` says whether Command2 is
// clicked after them, `code` is what AskStudentCode must return, and `complaints` is how many
// malformed-code messages must be recorded.
struct Case {
  const char* name;
  std::vector<std::string> typed;  // each typed and confirmed with "O K" in turn
  bool cancelAtEnd;
  std::optional<std::string> code;
  std::size_t complaints;  // messages about a malformed code
};

class StudentCodeDialogTest : public ::testing::TestWithParam<Case> {
 protected:
  // Each test fails if any top-level widget is still visible afterwards, so a dialog that is not
  // hidden after its script finishes is caught here.
  void TearDown() override {
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << "left open";
  }
};

TEST_P(StudentCodeDialogTest, AsksUntilWellFormedOrCancelled) {
  const Case& c = GetParam();
  ScriptedDialogs dialogs;
  QTimer::singleShot(0, [&c] {
    auto* dialog = dynamic_cast<StudentCodeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hallgatói kód"));
    auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("Text1"));
    ASSERT_NE(text, nullptr);
    // Focus on Text1 is required only when the dialog is the active window.
    EXPECT_TRUE(text->hasFocus() || !dialog->isActiveWindow());
    // Every control listed in kStudentCodeControls must exist under its name, and its caption must
    // fit.
    for (const ControlSpec& spec : kStudentCodeControls) {
      const QString name = QString::fromUtf8(spec.name.data(), static_cast<qsizetype>(spec.name.size()));
      const auto* control = dialog->findChild<QWidget*>(name);
      ASSERT_NE(control, nullptr) << spec.name;
      EXPECT_TRUE(CaptionFits(*control, QString::fromUtf8(spec.caption.data(), static_cast<qsizetype>(spec.caption.size()))))
          << spec.name;
    }
    // Each entry is confirmed with Command1. A malformed entry keeps the dialog open, so the next
    // entry is typed into the same line edit.
    for (const std::string& typed : c.typed) {
      text->setText(QString::fromStdString(typed));
      dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }
    if (c.cancelAtEnd) dialog->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
  });
  EXPECT_EQ(StudentCodeDialog::AskStudentCode(nullptr, dialogs), c.code);
  const std::vector<RecordedMessage> messages = dialogs.Take();
  // There is one recorded message per rejected entry. In TooShortThenGood, "abc12" is rejected
  // once and "abc123" is accepted, which gives 1.
  EXPECT_EQ(messages.size(), c.complaints);
  for (const RecordedMessage& message : messages)
    EXPECT_EQ(message, (RecordedMessage{kStudentCodeTitle, kMalformedStudentCode, MessageIcon::Exclamation}));
}

// "  xy9z00 " has its blanks trimmed and is upper-cased to XY9Z00. "árvíz1" and "ab-123" are each
// rejected before "ABCDEF" is accepted. The last lambda uses each row's name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Codes, StudentCodeDialogTest,
    ::testing::Values(Case{"UpperCased", {"abc123"}, false, "ABC123", 0},
                      Case{"BlanksAround", {"  xy9z00 "}, false, "XY9Z00", 0},
                      Case{"TooShortThenGood", {"abc12", "abc123"}, false, "ABC123", 1},
                      Case{"AccentedAndPunctuationThenGood", {"árvíz1", "ab-123", "ABCDEF"}, false, "ABCDEF", 2},
                      Case{"EmptyThenCancelled", {""}, true, std::nullopt, 1},
                      Case{"Cancelled", {}, true, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace meresszim
