#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace meresszim {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Stop:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// "Description (*.a)|*.a|Other (*.b)|*.b": the descriptions, which Qt shows and matches, and
// the extension each one gives a name typed without one ("a", "b").
struct QtFilters {
  QStringList descriptions;
  QStringList suffixes;
};

QtFilters ToQtFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QtFilters filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters.descriptions << parts[i];
    filters.suffixes << QString::fromStdString(ExtensionOfPatterns(parts[i + 1].toStdString())).mid(1);
  }
  return filters;
}

QString BoxText(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) {
  QMessageBox box(ToQt(icon), QString::fromStdString(title), BoxText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

bool QtDialogs::AskYesNo(const std::string& title, const std::string& text, MessageIcon icon) {
  QMessageBox box(ToQt(icon), QString::fromStdString(title), BoxText(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  QPushButton* yes = box.addButton(QStringLiteral("Igen"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Nem"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

std::string QtDialogs::OpenFile(const OpenFileRequest& request) {
  const QtFilters filters = ToQtFilters(request.filter);
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                     QString::fromStdString(request.initialDirectory), filters.descriptions.join(QStringLiteral(";;")));
  // A name typed without an extension gets the chosen filter's.
  const auto suffixOf = [&filters](const QString& description) {
    const qsizetype index = filters.descriptions.indexOf(description);
    return index < 0 ? QString() : filters.suffixes[index];
  };
  dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, &suffixOf](const QString& description) { dialog.setDefaultSuffix(suffixOf(description)); });
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a new result file is typed here too
  if (!request.initialFileName.empty()) dialog.selectFile(QString::fromStdString(request.initialFileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace meresszim
