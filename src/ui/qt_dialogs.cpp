#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTreeView>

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

// The message box's picture, drawn for the box's pixels, so that it is as sharp at 192 dpi as
// at 96 (the style's own pictures are 32-pixel rasters).
QPixmap MessagePicture(MessageIcon icon, qreal devicePixelRatio) {
  constexpr int kSize = 32;
  QPixmap picture(QSize(kSize, kSize) * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(2, 2, 28, 28);
  const auto mark = [&painter](const QRectF& bar, const QRectF& dot, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(bar, bar.width() / 2, bar.width() / 2);
    painter.drawEllipse(dot);
  };
  switch (icon) {
    case MessageIcon::Exclamation: {
      QPainterPath triangle;
      triangle.moveTo(16, 2.5);
      triangle.lineTo(30.5, 28.5);
      triangle.lineTo(1.5, 28.5);
      triangle.closeSubpath();
      painter.setPen(QPen(QColor(0x8a, 0x6d, 0x00), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(QColor(0xf8, 0xc9, 0x1c));
      painter.drawPath(triangle);
      mark(QRectF(14.25, 10, 3.5, 11), QRectF(14.25, 22.5, 3.5, 3.5), Qt::black);
      break;
    }
    case MessageIcon::Information:
    case MessageIcon::Question:
      painter.setPen(QPen(QColor(0x12, 0x4a, 0x9c), 1));
      painter.setBrush(QColor(0x2a, 0x6f, 0xd6));
      painter.drawEllipse(disc);
      if (icon == MessageIcon::Information) {
        mark(QRectF(14.25, 13.5, 3.5, 12), QRectF(14.25, 7.5, 3.5, 3.5), Qt::white);
      } else {
        QFont font = painter.font();
        font.setPixelSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QStringLiteral("?"));
      }
      break;
    case MessageIcon::Stop:
      painter.setPen(QPen(QColor(0x8c, 0x10, 0x10), 1));
      painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
      painter.drawEllipse(disc);
      painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(11, 11), QPointF(21, 21));
      painter.drawLine(QPointF(21, 11), QPointF(11, 21));
      break;
    case MessageIcon::None:
      return {};
  }
  return picture;
}

// A box with our own picture for its icon, drawn for the screen the box opens on.
void SetPicture(QMessageBox& box, MessageIcon icon) {
  if (icon == MessageIcon::None) return;
  const QWidget* over = box.parentWidget() != nullptr ? box.parentWidget() : &box;
  box.setIconPixmap(MessagePicture(icon, over->devicePixelRatioF()));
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
  SetPicture(box, icon);
  box.exec();
}

bool QtDialogs::AskYesNo(const std::string& title, const std::string& text, MessageIcon icon) {
  QMessageBox box(ToQt(icon), QString::fromStdString(title), BoxText(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  QPushButton* yes = box.addButton(QStringLiteral("Igen"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Nem"), QMessageBox::NoRole);
  SetPicture(box, icon);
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
  // Qt's own dialog cuts the size and type columns to a fixed width ("112...KiB", "SQL...zis"
  // in Hungarian): they follow their contents, and the name column takes the rest.
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // Qt's own form uses '/'; the program shows and keeps the platform's.
  return QDir::toNativeSeparators(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace meresszim
