// The student's code at start-up: asked once per account for a table with variants and then
// remembered, shown in the main window's title and giving the student's own model; the shipped
// table asks nothing and loads its model unvaried.
#include "app/student_code.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/startup.h"
#include "platform/file_registry.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "ui/student_code_dialog.h"

namespace meresszim {
namespace {

// The shipped table with variants switched on: C0 and C11 vary.
ConfigurationTable VariantTable() {
  return ModelConfiguration()
      .With(kVariantsKey, "1")
      .With(kFirstHalfWidthKey, "0,5")
      .With(kFirstHalfWidthKey + 11, "3")
      .With(kVariantSecretKey, "00112233445566778899aabbccddeeff");
}

// Answers the code's dialog with `typed`, or cancels it when empty.
void AnswerCodeDialog(const std::string& typed) {
  QTimer::singleShot(0, [typed] {
    auto* dialog = dynamic_cast<StudentCodeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (typed.empty()) {
      dialog->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
      return;
    }
    dialog->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(typed));
    dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
  });
}

TEST(StudentCode, AskedOnceForTheAccountThenRemembered) {
  const TempDir dir;
  FileRegistry registry(dir.Path("registry.txt"));
  ScriptedDialogs dialogs;
  AnswerCodeDialog("abc123");
  dialogs.questionAnswers = {true};  // "Az Ön hallgatói kódja: A B C 1 2 3 … Helyes?" – Igen
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs), std::optional<std::string>("ABC123"));
  EXPECT_EQ(RememberedStudentCode(registry), "ABC123");
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_NE(dialogs.questions[0].text.find("A B C 1 2 3"), std::string::npos);
  dialogs.questions.clear();
  // The second start asks nothing: no dialog is armed, and one would block the test.
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs), std::optional<std::string>("ABC123"));
  EXPECT_TRUE(dialogs.Take().empty());
}

// A table for shared lab accounts asks at every start, though a code is remembered.
TEST(StudentCode, ATableForSharedAccountsAsksAtEveryStart) {
  const TempDir dir;
  FileRegistry registry(dir.Path("registry.txt"));
  ASSERT_TRUE(RememberStudentCode(registry, "ABC123"));
  ScriptedDialogs dialogs;
  AnswerCodeDialog("xyz789");
  dialogs.questionAnswers = {true};
  EXPECT_EQ(StudentCodeForProgram(VariantTable().With(kAskCodeEveryStartKey, "1"), registry, dialogs),
            std::optional<std::string>("XYZ789"));
  EXPECT_TRUE(dialogs.questionAnswers.empty());
  // Switched off, the remembered code is taken without a question.
  EXPECT_EQ(StudentCodeForProgram(VariantTable().With(kAskCodeEveryStartKey, "0"), registry, dialogs),
            std::optional<std::string>("XYZ789"));
}

TEST(StudentCode, AMistypedCodeIsCaughtByItsConfirmationAndCanBeChangedLater) {
  const TempDir dir;
  FileRegistry registry(dir.Path("registry.txt"));
  ScriptedDialogs dialogs;
  // "0467B0" typed for "0467BO": the student sees it spelt out, says no, and types it again.
  AnswerCodeDialog("0467B0");
  QTimer::singleShot(50, [] { AnswerCodeDialog("0467BO"); });
  dialogs.questionAnswers = {false, true};
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs), std::optional<std::string>("0467BO"));
  EXPECT_EQ(RememberedStudentCode(registry), "0467BO");
  // Another student on the same account: --uj-kod asks again although a code is remembered.
  AnswerCodeDialog("XYZ789");
  dialogs.questionAnswers = {true};
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs, {.askAgain = true, .code = {}}),
            std::optional<std::string>("XYZ789"));
  // --kod CODE brings the code; it is only confirmed.
  dialogs.questionAnswers = {true};
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs, {.code = "q1w2e3"}),
            std::optional<std::string>("Q1W2E3"));
  EXPECT_EQ(RememberedStudentCode(registry), "Q1W2E3");
  EXPECT_TRUE(dialogs.questionAnswers.empty());
}

TEST(StudentCode, CancelEndsTheProgramAndRemembersNothing) {
  const TempDir dir;
  FileRegistry registry(dir.Path("registry.txt"));
  ScriptedDialogs dialogs;
  AnswerCodeDialog("");
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs), std::nullopt);
  EXPECT_EQ(RememberedStudentCode(registry), "");
}

TEST(StudentCode, TheShippedTableAsksNothing) {
  const TempDir dir;
  FileRegistry registry(dir.Path("registry.txt"));
  ScriptedDialogs dialogs;
  EXPECT_EQ(StudentCodeForProgram(ModelConfiguration(), registry, dialogs), std::optional<std::string>(""));
  EXPECT_FALSE(VariantsEnabled(ModelConfiguration()));
}

TEST(StudentCode, AMalformedRememberedCodeIsAskedAgain) {
  const TempDir dir;
  FileRegistry registry(dir.Path("registry.txt"));
  ASSERT_TRUE(RememberStudentCode(registry, "ab"));
  EXPECT_EQ(RememberedStudentCode(registry), "");
}

TEST(StudentCode, MainWindowShowsTheCodeAndLoadsTheStudentsModel) {
  const TempDir dir;
  ScriptedDialogs dialogs;
  ProgramState shipped;
  auto plain = Main(shipped, dialogs, ModelConfiguration(), dir.Path());
  EXPECT_EQ(plain->windowTitle(), QStringLiteral("Mérések szimulációja"));
  EXPECT_TRUE(shipped.StudentCode.empty());

  ProgramState student;
  auto form = Main(student, dialogs, VariantTable(), dir.Path(), nullptr, "ABC123");
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Mérések szimulációja – ABC123"));
  // Beside the factor table too, where it is seen while measuring.
  const auto* shown = form->findChild<QLabel*>(QStringLiteral("StudentCodeLabel"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), QStringLiteral("Hallgatói kód: ABC123"));
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("StudentCodeLabel")), nullptr);
  EXPECT_EQ(student.ProgramFingerprint.size(), 8u);
  EXPECT_EQ(student.StudentCode, "ABC123");
  for (std::size_t k = 0; k < 12; ++k) {
    const double offset = student.Coefficients[k] - shipped.Coefficients[k];
    const double width = k == 0 ? 0.5 : (k == 11 ? 3 : 0);
    EXPECT_LE(std::abs(offset), width) << k;
    if (width > 0) EXPECT_NE(offset, 0.0) << k;
    else EXPECT_EQ(offset, 0.0) << k;
  }
  plain->close();
  form->close();
  EXPECT_TRUE(dialogs.Take().empty());
}

TEST(StudentCode, ATableWithVariantsNeedsACode) {
  ProcessModel state;
  EXPECT_THROW(LoadModelConfiguration(state, VariantTable(), "."), RunTimeError);
  ProcessModel broken;
  EXPECT_THROW(LoadModelConfiguration(broken, VariantTable().With(kVariantSecretKey, "xyz"), ".", "ABC123"), RunTimeError);
}

}  // namespace
}  // namespace meresszim
