// meresszim-help-pictures OUTDIR: draws the help file's pictures of the program's windows from
// the real windows on Qt's offscreen platform, so that the help always shows the program as it
// is built. Writes foablak.png (single measurement), sorozat.png (series mode), oszlopok.png
// (the column dialog) and meres.png (the picture of "Számol" and "Start"); run with
// QT_SCALE_FACTOR=2 it draws them at twice the pixels, as foablak@2x.png and so on, which the
// help viewer shows on such screens.
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/startup.h"
#include "model/decimal.h"
#include "platform/path_separator.h"
#include "statfile/statfile.h"
#include "ui/controls.h"
#include "ui/form2.h"

namespace meresszim {
namespace {

// Every message would be a fault of the picture run itself.
class NoDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
    std::fprintf(stderr, "unexpected message %s: %s\n", title.c_str(), text.c_str());
    failed = true;
  }
  std::string OpenFile(const OpenFileRequest&) override { return {}; }
  bool AskYesNo(const std::string&, const std::string&, MessageIcon) override { return false; }
  bool failed = false;
};

// The window's client area under a plain title bar with its icon and caption.
QImage AsWindow(QWidget& window) {
  const QPixmap client = window.grab();
  const qreal ratio = client.devicePixelRatio();
  const int titleHeight = 24;
  const QSize size(window.width() + 2, window.height() + titleHeight + 1);
  QImage image(size * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  const QPalette palette = window.palette();
  QPainter painter(&image);
  painter.fillRect(QRect(QPoint(), size), palette.color(QPalette::Dark));
  painter.fillRect(QRect(1, 1, size.width() - 2, titleHeight - 1), palette.color(QPalette::Highlight));
  window.windowIcon().paint(&painter, QRect(5, 4, 16, 16));
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(palette.color(QPalette::HighlightedText));
  painter.drawText(QRect(27, 1, size.width() - 30, titleHeight - 1), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(1, titleHeight, client);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// A design file whose factors stand after the run order, as the column dialog is meant for.
std::string WriteSampleDesign(const QString& folder) {
  const std::string path = JoinPath(folder.toStdString(), "terv.sta");
  const StaHandle handle = StaCreateFile(4, 1, path.c_str());
  const char* names[] = {"SORREND", "HOMERS", "NYOMAS", "IDO"};
  for (std::int16_t v = 1; v <= 4; ++v) StaSetVarName(handle, v, names[v - 1]);
  StaCloseFile(handle);
  return path;
}

int DrawPictures(const QString& outDir) {
  QTemporaryDir programDir;
  if (!programDir.isValid() || !QDir().mkpath(outDir)) return 1;
  const qreal ratio = qApp->devicePixelRatio();
  const std::string suffix = ratio > 1 ? "@2x.png" : ".png";
  const auto picture = [&outDir, &suffix](const char* name) {
    return QString::fromStdString(JoinPath(outDir.toStdString(), name + suffix));
  };
  NoDialogs dialogs;
  bool saved = true;

  ProgramState single;
  auto form = Main(single, dialogs, ModelConfiguration().With(999, "0"), programDir.path().toStdString());
  saved = Save(AsWindow(*form), picture("foablak")) && saved;
  form.reset();

  ProgramState series;
  form = Main(series, dialogs, ModelConfiguration().With(999, "1"), programDir.path().toStdString());
  Control<QRadioButton>(*form, "Option2").click();
  saved = Save(AsWindow(*form), picture("sorozat")) && saved;

  const std::string design = WriteSampleDesign(programDir.path());
  OpenDesignFile(series.Slot, design, DecimalSeparatorChar(series.DecimalSeparator));
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      saved = false;
      return;
    }
    auto& list = Control<QListWidget>(*dialog, "List1");
    for (int row = 1; row <= 3; ++row) list.item(row)->setSelected(true);
    list.setCurrentRow(3, QItemSelectionModel::NoUpdate);
    saved = Save(AsWindow(*dialog), picture("oszlopok")) && saved;
    dialog->reject();
  });
  Form2::ChooseFactorColumns(form.get(), series, dialogs);
  CloseSlot(series.Slot);

  saved = Save(MeasurePicture().pixmap(QSize(32, 32), ratio).toImage(), picture("meres")) && saved;
  return saved && !dialogs.failed ? 0 : 1;
}

}  // namespace
}  // namespace meresszim

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: meresszim-help-pictures OUTDIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Hungarian));
  return meresszim::DrawPictures(QString::fromLocal8Bit(argv[1]));
}
