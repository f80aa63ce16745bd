// meresszim: the program's entry point.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/running_program.h"
#include "app/startup.h"
#include "platform/data_folder.h"
#include "platform/host_registry.h"
#include "ui/controls.h"
#include "ui/qt_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  meresszim::UseWindowFontEverywhere();
  // Qt's own texts (the file dialog's title, labels and buttons) in Hungarian where installed.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Hungarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTexts);
  }
  meresszim::QtDialogs dialogs;
  const meresszim::RunningProgramLock running(meresszim::RunningProgramLockPath());
  if (!running.Taken()) {
    const meresszim::UserMessage message = meresszim::AlreadyRunningMessage();
    dialogs.ShowMessage(message.title, message.text, message.icon);
    return 0;
  }
  meresszim::ProgramHelp help(dialogs, meresszim::ModelConfiguration());
  meresszim::ProgramState state;
  std::unique_ptr<meresszim::Form1> form;
  try {
    meresszim::HostRegistry registry;
    // --uj-kod asks for the student's code again; --kod CODE brings one to confirm.
    meresszim::StudentCodeRequest request;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
      if (arguments[i] == QStringLiteral("--uj-kod")) request.askAgain = true;
      if (arguments[i] == QStringLiteral("--kod") && i + 1 < arguments.size()) request.code = arguments[++i].toStdString();
    }
    const std::optional<std::string> code =
        meresszim::StudentCodeForProgram(meresszim::ModelConfiguration(), registry.Get(), dialogs, request);
    if (!code) return 0;  // the student cancelled the code's question
    form = meresszim::Main(state, dialogs, meresszim::ModelConfiguration(),
                           QCoreApplication::applicationDirPath().toStdString(), &help, *code);
  } catch (const std::exception& error) {
    meresszim::ShowRunTimeError(dialogs, error.what());
    return 1;
  }
  // Each user's "Adatok" is there from the first start, with the sample designs, for the file
  // manager as well as for the file dialogs.
  meresszim::DataFolder(QCoreApplication::applicationDirPath().toStdString());
  return application.exec();
}
