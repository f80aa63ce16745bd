#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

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

// "Description (*.a)|*.a|Other (*.b)|*.b" → "Description (*.a);;Other (*.b)"
QString ToQtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
  return filters.join(QStringLiteral(";;"));
}

QString BoxText(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The extension a name typed without one gets under a name filter: that of its first pattern.
QString DefaultSuffixOf(const QString& nameFilter) {
  const qsizetype start = nameFilter.indexOf(QStringLiteral("(*."));
  if (start < 0) return {};
  const qsizetype end = nameFilter.indexOf(QRegularExpression(QStringLiteral("[ )]")), start + 3);
  const QString suffix = nameFilter.mid(start + 3, end < 0 ? -1 : end - start - 3);
  return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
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
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                     QString::fromStdString(request.initialDirectory), ToQtFilter(request.filter));
  // A name typed without an extension gets the chosen filter's.
  dialog.setDefaultSuffix(DefaultSuffixOf(dialog.selectedNameFilter()));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(DefaultSuffixOf(filter)); });
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a new result file is typed here too
  if (!request.initialFileName.empty()) dialog.selectFile(QString::fromStdString(request.initialFileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace meresszim
