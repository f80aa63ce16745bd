// Starts the real program (the start-up sequence and the main window) on Qt's offscreen
// platform with scripted dialogs, and drives it as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "app/startup.h"
#include "model/decimal.h"
#include "statfile/statfile.h"
#include "support/design_files.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "ui/controls.h"

namespace meresszim {

class MainWindowFixture : public testing::Test {
 protected:
  // The window is destroyed before the checks, so anything it shows through dialogs_ while closing
  // is still caught by them.
  void TearDown() override {
    form_.reset();
    QLocale::setDefault(QLocale::c());
    // Every message a test provokes must have been taken with Take or cleared by then; the
    // streamed front() is evaluated only when the check fails, so an empty list is never read.
    EXPECT_TRUE(dialogs_.messages.empty()) << "unchecked message: " << dialogs_.messages.front();
    EXPECT_TRUE(dialogs_.fileAnswers.empty()) << "file dialog answers left over";
    EXPECT_TRUE(dialogs_.questionAnswers.empty()) << "answers to questions left over";
  }

  // Must run before Get, Click, Cell or any other driver, since form_ stays null until Main
  // returns. The default locale is set first so that the window is built in `language`. A failing
  // ASSERT here returns from Start only, and the calling test goes on.
  void Start(const ConfigurationTable& table = ModelConfiguration(), QLocale::Language language = QLocale::Hungarian,
             ProgramHelp* help = nullptr) {
    QLocale::setDefault(QLocale(language));
    form_ = Main(state_, dialogs_, table, dir_.Path(), help);
    // Each requested exit is recorded in exits_ and does not end the test process.
    form_->SetEndProgram([this](int code) { exits_.push_back(code); });
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  template <typename T = QWidget>
  T& Get(std::string_view name) const {
    return Control<T>(*form_, name);
  }
  void Click(std::string_view name) { QTest::mouseClick(&Get(name), Qt::LeftButton); }
  QString Cell(int row, int column) const { return form_->Grid().item(row, column)->text(); }

  // Clicks and then double-clicks at the centre of the cell's visual rectangle, which is in
  // viewport coordinates, so the events go to the viewport and not to the table itself.
  void DoubleClickCell(int row, int column) {
    QTableWidget& grid = form_->Grid();
    const QPoint centre = grid.visualRect(grid.model()->index(row, column)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre);
  }

  // Selecting all and deleting first makes `text` replace what the editor held instead of being
  // appended to it; `key` then ends the edit.
  void TypeIntoEditor(const QString& text, Qt::Key key = Qt::Key_Return) {
    QLineEdit& edit = form_->Editor();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, key);
  }

  void SetFactor(int row, const QString& text) {
    DoubleClickCell(row, 3);
    TypeIntoEditor(text);
  }

  std::string Sep() const { return state_.DecimalSeparator; }

  TempDir dir_;
  ProgramState state_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<Form1> form_;
  std::vector<int> exits_;
};

}  // namespace meresszim
