// Series mode in the real window: "Tallózás...", the column dialog, "Start".
#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTimer>

#include "support/design_files.h"
#include "support/main_window_fixture.h"
#include "ui/form2.h"

namespace meresszim {
namespace {

// Calls `record` for every event of one type that reaches the watched widget.
class EventWatcher final : public QObject {
 public:
  EventWatcher(QEvent::Type type, std::function<void(QEvent&)> record)
      : type_(type), record_(std::move(record)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) record_(*event);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void(QEvent&)> record_;
};

const RecordedMessage kLoaded{"Fájl megnyitása", "A fájl beolvasása sikeresen befejeződött!", MessageIcon::Information};
const RecordedMessage kFinished{"Mérések szimulációja", "Az eredmények szimulációja sikeresen befejeződött!",
                                MessageIcon::Information};

class SeriesWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    Start();  // this test links the table that shows series mode
    ASSERT_TRUE(state_.SeriesModeEnabled);
    Click("Option2");
    ASSERT_TRUE(Get("Frame1").isVisible());
  }

  void TearDown() override {
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a dialog was left open";
    MainWindowFixture::TearDown();
  }

  // Acts on the column dialog once it is shown; `act` returns true when it closed the dialog.
  void WhenColumnDialogShows(std::function<void(Form2&)> act) {
    QTimer::singleShot(0, [act] {
      auto* dialog = dynamic_cast<Form2*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
  }

  static void Select(Form2& dialog, std::initializer_list<int> rows) {
    auto& list = Control<QListWidget>(dialog, "List1");
    list.clearSelection();
    for (int row : rows) list.item(row)->setSelected(true);
  }

  std::string SequencedDesign() {
    const std::string path = dir_.File("sorrend.sta");
    WriteSequencedDesign(path);
    return path;
  }
};

TEST_F(SeriesWindowTest, LoadsAndRunsAFactorsOnlyDesign) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  dialogs_.fileAnswers = {path};
  Click("Command5");
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kLoaded});
  EXPECT_TRUE(Get("Command6").isEnabled());
  EXPECT_EQ(Get<QLabel>("Label3").text().toStdString(), path);
  EXPECT_FALSE(Get("Shape2").isVisible());
  EXPECT_EQ(dialogs_.fileRequests.back().initialDirectory, dir_.Path("Adatok"));

  // The run does not yield to the event loop, so every step of the fill is a resize seen while
  // the run goes on: it grows step by step up to the full track.
  std::vector<int> fillWidths;
  EventWatcher resizes(QEvent::Resize, [&](QEvent& event) {
    fillWidths.push_back(static_cast<QResizeEvent&>(event).size().width());
  });
  Get("Shape2").installEventFilter(&resizes);
  Click("Command6");
  Get("Shape2").removeEventFilter(&resizes);
  ASSERT_GE(fillWidths.size(), 2u);
  EXPECT_EQ(std::ranges::adjacent_find(fillWidths, std::greater_equal<>{}), fillWidths.end())
      << testing::PrintToString(fillWidths);
  EXPECT_EQ(fillWidths.back(), Get("Shape1").width());
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kFinished});
  EXPECT_FALSE(Get("Shape2").isVisible());
  EXPECT_FALSE(Get("Command6").isEnabled());
  EXPECT_EQ(Get<QLabel>("Label3").text(), QString::fromUtf8(kDesignFileHint));
  EXPECT_FALSE(state_.Slot.DataFileOpen);

  const FileContents file = ReadDataFile(path);
  EXPECT_EQ(file.names, (std::vector<std::string>{"X1", "X2", "X3", "EREDMENY"}));
  for (const auto& values : file.cases) EXPECT_NE(values[3], 0.0);
}

TEST_F(SeriesWindowTest, ColumnDialogFindsTheFactorsAfterTheRunOrder) {
  const std::string path = SequencedDesign();
  dialogs_.fileAnswers = {path};
  WhenColumnDialogShows([this](Form2& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Az oszlopok beállítása..."));
    auto& list = Control<QListWidget>(dialog, "List1");
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("1 - SORREND"));
    EXPECT_EQ(list.item(3)->text(), QStringLiteral("4 - X3"));
    Select(dialog, {0, 1});  // too few
    QTest::mouseClick(&Control<QPushButton>(dialog, "Command1"), Qt::LeftButton);
    Select(dialog, {0, 2, 3});  // right size, not one block
    QTest::mouseClick(&Control<QPushButton>(dialog, "Command1"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(list.selectedItems().size(), 3);  // the selection stays as it was
    const auto messages = dialogs_.Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (RecordedMessage{"Kijelölési hiba",
                                            "A kijelölt oszlopok számának meg kell egyeznie a faktorok számával.",
                                            MessageIcon::Exclamation}));
    EXPECT_EQ(messages[1].title, "Kijelölési hiba");
    Select(dialog, {1, 2, 3});
    QTest::keyClick(&list, Qt::Key_Return);  // "O K" is the default button
  });
  Click("Command5");
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kLoaded});
  EXPECT_EQ(state_.FirstFactorColumn, 1);
  Click("Command6");
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kFinished});
  EXPECT_EQ(ReadDataFile(path).names.back(), "EREDMENY");
  EXPECT_EQ(ReadDataFile(path).names.size(), 5u);
}

TEST_F(SeriesWindowTest, CancellingTheColumnDialogClosesTheFile) {
  const std::string path = SequencedDesign();
  const std::string before = FileBytes(path);
  enum class Way { Button, Escape, Frame };
  for (const Way way : {Way::Button, Way::Escape, Way::Frame}) {
    dialogs_.fileAnswers = {path};
    WhenColumnDialogShows([way](Form2& dialog) {
      if (way == Way::Escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
      else if (way == Way::Frame)
        dialog.close();  // what the window frame's close button does
      else
        QTest::mouseClick(&Control<QPushButton>(dialog, "Command2"), Qt::LeftButton);
    });
    Click("Command5");
    EXPECT_EQ(state_.FirstFactorColumn, kColumnDialogCancelled);
    EXPECT_FALSE(state_.Slot.DataFileOpen);
    EXPECT_FALSE(Get("Command6").isEnabled());
  }
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(SeriesWindowTest, LoadFailuresShowTheirMessages) {
  const std::string bad = dir_.File("rossz.sta");
  WriteDataFile(bad, {"X1", "X2", "X3"}, {{40, 260, 20}, {500, 260, 20}});
  dialogs_.fileAnswers = {"", bad, dir_.File("nincs.sta")};
  std::vector<int> fillAtMessage;  // -1: the progress bar is hidden
  dialogs_.onMessage = [&](const RecordedMessage&) {
    fillAtMessage.push_back(Get("Shape2").isVisible() ? Get("Shape2").width() : -1);
  };
  Click("Command5");  // cancelled: nothing at all
  Click("Command5");
  Click("Command5");
  // The bad value stands after half of the values: the bar stays there under its message.
  ASSERT_EQ(fillAtMessage.size(), 2u);
  EXPECT_NEAR(fillAtMessage[0], Get("Shape1").width() / 2, 1);
  EXPECT_EQ(fillAtMessage[1], -1);
  const auto messages = dialogs_.Take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            (RecordedMessage{"Hibás adat",
                             "A faktorok értékeinek az értelmezési tartományon belül kell lenniük!\r\n\r\n"
                             "Kísérlet (eset): 2\r\nVáltozó: X1 (faktor: x1)\r\nÉrték: 500\r\n"
                             "Értelmezési tartomány: 0 – 240",
                             MessageIcon::Exclamation}));
  EXPECT_EQ(messages[1].title, "Fájlkezelési hiba");
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_FALSE(Get("Shape2").isVisible());
  EXPECT_FALSE(Get("Command6").isEnabled());
  EXPECT_EQ(Get<QLabel>("Label3").text(), QString::fromUtf8(kDesignFileHint));
}

// The loops do not yield to the event loop; the window is painted before them all the same,
// so that no remnant of the file dialog stays on it while a large design is checked.
TEST_F(SeriesWindowTest, TheWindowIsPaintedBeforeTheLongLoops) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  QWidget& description = Get("Label2");
  int paints = 0;
  EventWatcher counter(QEvent::Paint, [&paints](QEvent&) { ++paints; });
  description.installEventFilter(&counter);
  std::vector<int> paintsAtMessage;
  dialogs_.onMessage = [&](const RecordedMessage&) { paintsAtMessage.push_back(std::exchange(paints, 0)); };

  QCoreApplication::processEvents();
  paints = 0;
  dialogs_.fileAnswers = {path};
  Click("Command5");
  Click("Command6");
  description.removeEventFilter(&counter);
  EXPECT_EQ(dialogs_.Take(), (std::vector<RecordedMessage>{kLoaded, kFinished}));
  ASSERT_EQ(paintsAtMessage.size(), 2u);
  EXPECT_GE(paintsAtMessage[0], 1) << "not painted before the check";
  EXPECT_GE(paintsAtMessage[1], 1) << "not painted before the run";
}

TEST_F(SeriesWindowTest, TheDesignFilesPathIsWholeInTheTooltip) {
  const std::string path = dir_.File(std::string(80, 't') + ".sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  EXPECT_EQ(Get<QLabel>("Label3").toolTip(), QString::fromUtf8(kDesignFileHint));
  dialogs_.fileAnswers = {path};
  Click("Command5");
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kLoaded});
  const QLabel& label = Get<QLabel>("Label3");
  EXPECT_GT(label.sizeHint().width(), label.width());
  EXPECT_EQ(label.toolTip().toStdString(), path);
  Click("Command6");
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kFinished});
  EXPECT_EQ(label.toolTip(), QString::fromUtf8(kDesignFileHint));
}

// "Tallózás..." while a file is open, a loaded design or a result file, only says that it must
// be closed first: no file dialog, and the open file stays as it is.
TEST_F(SeriesWindowTest, ASecondLoadOrAResultFileWaitsForTheOpenFile) {
  const std::vector<RecordedMessage> refused{
      {"Hiba", "Előbb be kell zárni a már megnyitott fájlt.", MessageIcon::Exclamation}};
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  dialogs_.fileAnswers = {path};
  Click("Command5");
  dialogs_.Take();
  Click("Command5");
  EXPECT_EQ(dialogs_.Take(), refused);
  EXPECT_EQ(dialogs_.fileRequests.size(), 1u);
  EXPECT_TRUE(state_.Slot.DataFileOpen);
  EXPECT_EQ(state_.Slot.DataFileKind, OpenFileKind::DesignFile);
  Click("Option1");
  Click("Command3");  // closes the design

  const std::string result = dir_.File("eredmeny.sta");
  dialogs_.fileAnswers = {result};
  Click("Command3");
  Click("Command1");
  Click("Option2");
  Click("Command5");
  EXPECT_EQ(dialogs_.Take(), refused);
  EXPECT_EQ(dialogs_.fileRequests.size(), 2u);
  EXPECT_EQ(state_.Slot.DataFileKind, OpenFileKind::ResultFile);
  EXPECT_EQ(state_.Slot.DataFilePath, result);
  EXPECT_FALSE(Get("Command6").isEnabled());
  Click("Option1");
  Click("Command3");
  EXPECT_EQ(ReadDataFile(result).cases.size(), 1u);
}

TEST_F(SeriesWindowTest, ADesignFileIsNeverAlteredFromSingleMeasurementMode) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  const std::string before = FileBytes(path);

  // Loaded, then measured and closed from the single-measurement frame.
  dialogs_.fileAnswers = {path};
  Click("Command5");
  dialogs_.Take();
  Click("Option1");
  SetFactor(1, QStringLiteral("100"));
  Click("Command1");
  Click("Command3");
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(Get<QAbstractButton>("Command3").text(), QStringLiteral("Fájl megnyitása..."));
  EXPECT_FALSE(Get("Command6").isEnabled());
  EXPECT_EQ(FileBytes(path), before);

  // Loaded again, then the program ends.
  Click("Option2");
  dialogs_.fileAnswers = {path};
  Click("Command5");
  dialogs_.Take();
  Click("Command2");
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(SeriesWindowTest, StartRunsOnlyALoadedDesign) {
  const std::string path = dir_.File("terv.sta");
  WriteDataFile(path, {"X1", "X2", "X3"}, kFactorial);
  dialogs_.fileAnswers = {path, dir_.File("eredmeny.sta")};
  Click("Command5");
  dialogs_.Take();
  Click("Option1");
  Click("Command3");  // closes the design file
  Click("Command3");  // creates a result file
  ASSERT_EQ(state_.Slot.DataFileKind, OpenFileKind::ResultFile);
  Click("Option2");
  Get("Command6").setEnabled(true);  // even if "Start" were reachable
  Click("Command6");
  EXPECT_TRUE(dialogs_.Take().empty());
  EXPECT_TRUE(state_.Slot.DataFileOpen);
  Click("Option1");
  Click("Command3");
  EXPECT_EQ(ReadDataFile(dir_.File("eredmeny.sta")).names.size(), 4u);
}

// A design whose file holds what a rewrite cannot keep (PSPP's variable roles): "Start" asks
// first, naming it; "Nem" leaves the file as it was and the design loaded, "Igen" runs it.
TEST_F(SeriesWindowTest, StartAsksBeforeARunWouldLoseWhatTheFileHolds) {
  if (!MERESSZIM_READSTAT || std::system("pspp --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs ReadStat and pspp";
  const std::string path = dir_.File("terv.sav");
  std::string data;
  for (const std::vector<double>& run : kFactorial)
    data += std::to_string(run[0]) + " " + std::to_string(run[1]) + " " + std::to_string(run[2]) + "\n";
  const std::string syntax =
      dir_.MakeFile("Adatok/terv.sps", "DATA LIST LIST /X1 X2 X3.\nBEGIN DATA\n" + data +
                                           "END DATA.\nVARIABLE ROLE /TARGET X1.\n"
                                           "SAVE OUTFILE='" +
                                           path + "'.\n");
  ASSERT_EQ(std::system(("pspp -b " + syntax + " >/dev/null 2>&1").c_str()), 0);
  const std::string before = FileBytes(path);
  dialogs_.fileAnswers = {path};
  Click("Command5");
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kLoaded});

  dialogs_.questionAnswers = {false};
  Click("Command6");
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  const RecordedMessage& question = dialogs_.questions[0];
  EXPECT_EQ(question.title, "Mérések szimulációja");
  EXPECT_EQ(question.icon, MessageIcon::Exclamation);
  EXPECT_NE(question.text.find("nem tud visszaírni:\r\n  – a változók szerepe (Role): X1\r\n"),
            std::string::npos)
      << question.text;
  EXPECT_TRUE(dialogs_.Take().empty());
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_TRUE(Get("Command6").isEnabled());
  EXPECT_TRUE(state_.Slot.DataFileOpen);

  dialogs_.questionAnswers = {true};
  Click("Command6");
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{kFinished});
  EXPECT_EQ(ReadDataFile(path).names, (std::vector<std::string>{"X1", "X2", "X3", "EREDMENY"}));
}

}  // namespace
}  // namespace meresszim
