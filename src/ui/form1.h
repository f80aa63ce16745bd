// The main window "Mérések szimulációja": the single-measurement frame with the factor grid
// and its in-place editor, the series frame, the mode switch and the exit path. Handlers read
// the controls, call the core (result_file.h, series/design_file.h) and write the result back.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "openfile/session.h"
#include "platform/dialogs.h"
#include "series/design_file.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QAbstractButton;
class QFrame;
class QKeyEvent;

namespace meresszim {

// The program's report of an error that breaks its rules, before it ends.
void ShowRunTimeError(Dialogs& dialogs, const std::string& description);

class Form1 final : public QWidget {
 public:
  // Creates the controls and runs the load handler.
  Form1(ProgramState& state, Dialogs& dialogs, std::string programDir);

  // Steps of the start-up sequence that work on the window.
  void HideSeriesControls();
  void PrepareGrid();
  void FillGridRow(int factor);
  void SetLabel1Caption(const QString& caption);
  void PutFocusOnFirstValue();
  // The student's code, in bold beside the factor table's caption, where it is seen while
  // measuring (a program that gives each student a model of their own).
  void ShowStudentCode(const std::string& code);

  // How the program ends; the real program leaves its event loop with this exit status.
  void SetEndProgram(std::function<void(int)> endProgram) { endProgram_ = std::move(endProgram); }
  // What "Súgó" does.
  void SetHelpHandler(std::function<void()> showHelp) { showHelp_ = std::move(showHelp); }

  // Reports an error that breaks the program's rules and ends the program, keeping the
  // measurements of an open result file.
  void ReportRunTimeError(const std::string& description);

  QTableWidget& Grid() const;
  QLineEdit& Editor() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Load();
  void ConnectHandlers();

  void Option1Click();
  void Option2Click();
  void Command1Click();  // "Számol"
  void Command2Click();  // "Kilép"
  void Command3Click();  // "Fájl megnyitása..." / "Fájl bezárása"
  void Command4Click();  // "Súgó", also F1
  void Command5Click();  // "Tallózás..."
  void Command6Click();  // "Start"
  void GridDoubleClick();
  void OpenEditor(const QString& text);
  bool GridKeyPress(const QKeyEvent& key);
  void EditEnter();

  void CreateResultFile();
  void CloseResultFile();
  void OpenDesignFile();
  void ExitPath();

  std::string ChooseDataFile();
  void SetStatusLine(std::string_view name, const QString& caption);  // caption and tooltip
  void RepaintBeforeLongLoop();
  std::int16_t ChooseFactorColumns();
  void ShowProgress(std::int64_t done, std::int64_t total);
  void ShowMessage(const std::optional<UserMessage>& message);
  // Runs a handler and turns a run-time error into the program's error report.
  void Guarded(const std::function<void()>& handler);

  ProgramState& state_;
  Dialogs& dialogs_;
  std::string programDir_;
  std::function<void(int)> endProgram_;
  std::function<void()> showHelp_;
  bool centred_ = false;
  bool exiting_ = false;
  int progressPixels_ = -1;
};

}  // namespace meresszim
