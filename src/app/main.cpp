// meresszim: the program's entry point.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/startup.h"
#include "platform/data_folder.h"
#include "platform/host_registry.h"
#include "ui/qt_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Qt's own texts (the file dialog's title, labels and buttons) in Hungarian where installed.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Hungarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTexts);
  }
  meresszim::QtDialogs dialogs;
  meresszim::ProgramHelp help(dialogs, meresszim::ModelConfiguration());
  meresszim::ProgramState state;
  std::unique_ptr<meresszim::Form1> form;
  try {
    meresszim::HostRegistry registry;
    const std::optional<std::string> code =
        meresszim::StudentCodeForProgram(meresszim::ModelConfiguration(), registry.Get(), dialogs);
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
