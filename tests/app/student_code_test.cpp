// The student's code at start-up: asked once per account for a table with variants and then
// remembered, shown in the main window's title and giving the student's own model; the shipped
// table asks nothing and loads its model unvaried.
#include "app/student_code.h"

#include <gtest/gtest.h>

#include <QApplication>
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
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs), std::optional<std::string>("ABC123"));
  EXPECT_EQ(RememberedStudentCode(registry), "ABC123");
  // The second start asks nothing: no dialog is armed, and one would block the test.
  EXPECT_EQ(StudentCodeForProgram(VariantTable(), registry, dialogs), std::optional<std::string>("ABC123"));
  EXPECT_TRUE(dialogs.Take().empty());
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
