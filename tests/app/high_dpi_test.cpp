// The program on a screen of 192 dpi, run with QT_SCALE_FACTOR=2 on a wide screen 1200 pixels
// high: the help window fits the screen's available area beside the main
// window, and the pictures of the window, its message boxes and the help have sharp forms at
// twice the pixels instead of being blown up.
#include <QMessageBox>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "helpviewer/help_file.h"
#include "helpviewer/help_window.h"
#include "support/main_window_fixture.h"
#include "ui/qt_dialogs.h"

namespace meresszim {
namespace {

// The screen, set before main() makes the application: 3840 × 1200 pixels, two to the point.
const bool kScreenSet = [] {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" MERESSZIM_SCREEN_CONFIG);
  qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

class HighDpiTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
    std::filesystem::copy_file(MERESSZIM_SUGO_CHM, dir_.Path("Sugo.chm"));
    help_ = std::make_unique<ProgramHelp>(dialogs_, ModelConfiguration());
    Start(ModelConfiguration(), QLocale::Hungarian, help_.get());
  }
  void TearDown() override {
    for (QWidget* window : help_->Viewer().OpenWindows()) window->close();
    MainWindowFixture::TearDown();
    help_.reset();
  }

  HelpWindow* OpenHelp() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    const auto windows = help_->Viewer().OpenWindows();
    return windows.size() == 1 ? dynamic_cast<HelpWindow*>(windows.front()) : nullptr;
  }

  std::unique_ptr<ProgramHelp> help_;
};

TEST_F(HighDpiTest, TheHelpWindowFitsTheScreenBesideTheMainWindow) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.height(), 600);  // 1200 pixels at two pixels to the point
  HelpWindow* help = OpenHelp();
  ASSERT_NE(help, nullptr);
  const QRect placed = help->geometry();
  EXPECT_TRUE(area.contains(placed)) << placed.x() << ',' << placed.y() << ' ' << placed.width() << 'x' << placed.height();
  EXPECT_FALSE(placed.intersects(form_->frameGeometry())) << "over the main window";
  EXPECT_GE(placed.width(), 600);
}

// The pictures of the window: each has a form drawn at twice the pixels of every size it is
// shown at.
TEST_F(HighDpiTest, TheWindowsPicturesHaveFormsAtTwiceThePixels) {
  const struct {
    const char* name;
    QIcon icon;
    std::vector<int> shownAt;
  } pictures[] = {
      {"ProgramIcon", form_->windowIcon(), {16, 32, 48}},
      {"Szamol", Get<QToolButton>("Command1").icon(), {16, Get<QToolButton>("Command1").iconSize().width()}},
  };
  for (const auto& picture : pictures) {
    for (const int size : picture.shownAt) {
      EXPECT_TRUE(picture.icon.availableSizes().contains(QSize(2 * size, 2 * size))) << picture.name << ' ' << size;
      const QPixmap shown = picture.icon.pixmap(QSize(size, size), 2.0);
      EXPECT_EQ(shown.size(), QSize(2 * size, 2 * size)) << picture.name << ' ' << size;
    }
  }
}

// A message box's picture is drawn for the box's pixels, not the style's 32-pixel raster blown up.
TEST_F(HighDpiTest, MessageBoxPicturesAreDrawnForTheScreen) {
  for (const MessageIcon icon : {MessageIcon::Exclamation, MessageIcon::Information, MessageIcon::Stop}) {
    QPixmap picture;
    QTimer::singleShot(0, [&picture] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      picture = box->iconPixmap();
      box->accept();
    });
    QtDialogs().ShowMessage("Hibás adat", "A faktor értékének a fenti határokon belül kell lennie!", icon);
    EXPECT_EQ(picture.devicePixelRatio(), 2.0) << static_cast<int>(icon);
    EXPECT_EQ(picture.size(), QSize(64, 64)) << static_cast<int>(icon);
  }
}

// The help's pictures of the windows: on this screen the topic shows each at twice the pixels,
// in the place of the picture itself.
TEST_F(HighDpiTest, TheHelpShowsItsPicturesAtTwiceThePixels) {
  HelpWindow* help = OpenHelp();
  ASSERT_NE(help, nullptr);
  const auto file = HelpFile::Open(QByteArray::fromStdString(dir_.Path("Sugo.chm")));
  ASSERT_TRUE(file);
  const struct {
    const char* topic;
    const char* picture;
  } cases[] = {{"ablak.htm", "kepek/foablak.png"},
               {"sorozat.htm", "kepek/sorozat.png"},
               {"oszlopok.htm", "kepek/oszlopok.png"},
               {"Sugo.htm", "kepek/meres.png"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(help->ShowTopic(QString::fromUtf8(c.topic))) << c.topic;
    const QImage ordinary = QImage::fromData(file->Read(*file->Resolve(QString::fromUtf8(c.picture))).value_or(QByteArray()));
    ASSERT_FALSE(ordinary.isNull()) << c.picture;
    const QImage shown =
        help->Browser()->loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(c.picture))).value<QImage>();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0) << c.picture;
    EXPECT_EQ(shown.size(), ordinary.size() * 2) << c.picture;
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(ordinary.size())) << c.picture;
  }
}

}  // namespace
}  // namespace meresszim
