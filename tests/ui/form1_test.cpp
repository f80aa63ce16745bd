// The main window in single-measurement mode, driven through its real widgets.
#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>

#include "model/simulation.h"
#include "openfile/result_file.h"
#include "support/design_files.h"
#include "support/full_disk.h"
#include "support/main_window_fixture.h"
#include "support/readstat.h"
#include "ui/layout.h"
#include "ui/twips.h"
#include "ui/whats_this.h"

namespace meresszim {
namespace {

using Form1Test = MainWindowFixture;

// Expected whenever a number outside its row's minimum and maximum is committed; the text is the
// same under either separator, unlike the not-a-number message below.
const RecordedMessage kOutOfRange{"Hibás adat", "A faktor értékének a fenti határokon belül kell lennie!",
                                  MessageIcon::Exclamation};

// Checks the window as Start leaves it with the default configuration, before any input.
TEST_F(Form1Test, StartsWithTheConfiguredGridAndSingleMeasurementMode) {
  Start();
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Mérések szimulációja"));
  const QTableWidget& grid = form_->Grid();
  // Row 0 holds the column titles and rows 1 to 3 hold the factors x1 to x3, so factor indices in
  // state_ match grid rows.
  ASSERT_EQ(grid.rowCount(), 4);
  ASSERT_EQ(grid.columnCount(), 4);
  const char* expected[4][4] = {{"Faktorok", "Minimum értéke", "Maximum értéke", "A faktor értéke"},
                                {"x1", "0", "240", "13"},
                                {"x2", "210", "490", "250"},
                                {"x3", "0", "100", "42"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Cell(r, c), QString::fromUtf8(expected[r][c])) << r << ',' << c;
  // The header row is shown by the table's own header, which does not scroll with the rows.
  EXPECT_TRUE(grid.isRowHidden(0));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.horizontalHeaderItem(c)->text(), QString::fromUtf8(expected[0][c]));
  // Row 0 is hidden, so the first factor row starts right under the table's own header: its top
  // sits 300 twips below the inside of the frame.
  EXPECT_EQ(grid.visualRect(grid.model()->index(1, 0)).top() + grid.viewport()->y(), grid.frameWidth() + TwipsToPixels(300));
  // Each column gets 23 percent of the grid's width, rounded to whole twips before converting
  // back. For a grid 4000 twips wide that is lround(920) = 920 twips per column.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.columnWidth(c), TwipsToPixels(std::lround(0.23 * PixelsToTwips(grid.width()))));
  // Start-up puts the current cell on x1's minimum and gives the grid the focus, so keyboard input
  // works without a click.
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.currentColumn(), 1);
  EXPECT_TRUE(grid.hasFocus());

  // The series-mode switch, its frame and the cell editor start hidden in single-measurement mode;
  // only Frame4 shows.
  for (auto hidden : {"Option1", "Option2", "Frame1", "Edit", "Text1", "Shape2"}) EXPECT_FALSE(Get(hidden).isVisible()) << hidden;
  EXPECT_TRUE(Get("Frame4").isVisible());
  // "Számol" stays disabled until an entry is committed or a result file is opened.
  EXPECT_FALSE(Get("Command1").isEnabled());
  EXPECT_EQ(Get<QLabel>("Label1").text(), QString::fromUtf8(kResultFileHint));
  EXPECT_EQ(Get<QLabel>("Label1").toolTip(), QString::fromUtf8(kResultFileHint));
  EXPECT_EQ(Get<QLabel>("Label3").text(), QString::fromUtf8(kDesignFileHint));
  // The prefix is compared literally, including its double space.
  EXPECT_TRUE(Get<QLabel>("Label2").text().startsWith(QStringLiteral(" A Statistica  Experimental Design")));
  // Under the default start the user's separator is a comma, which the expected "300,5" cells
  // further down also rely on.
  EXPECT_EQ(state_.DecimalSeparator, ",");
  // The help path is the program folder's Sugo.chm with the topic appended after "::".
  EXPECT_EQ(ApplicationHelpFile(), dir_.Path("Sugo.chm") + "::/WhatTopic.txt");
  // NoiseSigma is read right after Start returns, so the model must be loaded by then rather than
  // later from the event loop.
  EXPECT_EQ(state_.NoiseSigma, 2);  // the model is complete once start-up returns
}

// Configuration values written with either separator show with the separator of the user's locale.
// For example, "0,5" under English shows as "0.5", and "99.25" under Hungarian shows as "99,25".
TEST_F(Form1Test, FractionalBoundsAndDefaultsShowWithTheUsersSeparator) {
  for (const auto language : {QLocale::Hungarian, QLocale::English}) {
    // Keys 11, 12 and 13 feed row 3's minimum, maximum and value, as the cells checked below show.
    Start(ModelConfiguration().With(11, "0,5").With(12, "99.25").With(13, "4.3"), language);
    const QString sep = QString::fromStdString(Sep());
    EXPECT_EQ(Cell(3, 1), QStringLiteral("0") + sep + QStringLiteral("5"));
    EXPECT_EQ(Cell(3, 2), QStringLiteral("99") + sep + QStringLiteral("25"));
    EXPECT_EQ(Cell(3, 3), QStringLiteral("4") + sep + QStringLiteral("3"));
  }
}

// Compares every control of kForm1Controls with its layout row: parent, position in twips, and
// tooltip.
TEST_F(Form1Test, ControlsFollowTheLayoutTable) {
  Start();
  for (const ControlSpec& spec : kForm1Controls) {
    const QWidget& control = Get(spec.name);
    // An empty container name means the control sits directly on the form.
    const QWidget* container = spec.container.empty() ? form_.get() : &Get(spec.container);
    EXPECT_EQ(control.parentWidget(), container) << spec.name;
    // Frame4 is expected at left 0, top 360 whatever its table row gives, and only its width and
    // height come from the table.
    const QRect expected = spec.name == "Frame4" ? TwipsRect(0, 360, spec.width, spec.height)
                                                 : TwipsRect(spec.left, spec.top, spec.width, spec.height);
    if (spec.name != "Edit") {
      EXPECT_EQ(control.geometry(), expected) << spec.name;
    }
    if (spec.name != "Label1" && spec.name != "Label3") {  // their tooltips follow their captions
      EXPECT_EQ(control.toolTip().toStdString(), spec.toolTip) << spec.name;
    }
  }
  // The expected client size is 6115 twips wide less 90, by 5745 twips high.
  EXPECT_EQ(form_->size(), QSize(TwipsToPixels(6115 - 90), TwipsToPixels(5745)));
  for (auto frame : {"Frame1", "Frame4"}) EXPECT_TRUE(form_->rect().contains(Get(frame).geometry())) << frame;
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  EXPECT_EQ(Get<QToolButton>("Command1").toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_FALSE(Get<QToolButton>("Command1").icon().isNull());

  // Tab walks the focus order, passing over hidden and disabled controls.
  std::vector<std::string> order;
  // Starting from "Súgó", six Tabs must come back to it after five steps. At this point "Számol"
  // is still disabled and the series controls are hidden, so the chain passes over them.
  Get("Command4").setFocus();
  for (int i = 0; i < 6; ++i) {
    order.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Command4", "Command2", "Command3", "MSFlexGrid1", "Text4", "Command4"}));
}

// Option1 and Option2 appear only when configuration key 999 is set, and switching modes keeps the
// committed value and an open editor.
TEST_F(Form1Test, SeriesTableShowsTheModeSwitchWhichKeepsEverythingElse) {
  Start(ModelConfiguration().With(999, "1"));
  EXPECT_TRUE(Get("Option1").isVisible());
  EXPECT_TRUE(Get("Option2").isVisible());
  EXPECT_TRUE(Get<QRadioButton>("Option1").isChecked());
  EXPECT_FALSE(Get("Frame1").isVisible());

  // The committed value is checked at the end to show that the mode switch does not touch it.
  SetFactor(1, QStringLiteral("20"));
  DoubleClickCell(2, 3);  // an open editor goes and comes back with its frame
  Click("Option2");
  EXPECT_TRUE(Get("Frame1").isVisible());
  EXPECT_FALSE(Get("Frame4").isVisible());
  Click("Option1");
  EXPECT_TRUE(Get("Frame4").isVisible());
  EXPECT_FALSE(Get("Frame1").isVisible());
  // Coming back to single mode brings the editor opened on row 2 back with the grid.
  EXPECT_TRUE(form_->Editor().isVisible());
  EXPECT_EQ(Cell(1, 3), QStringLiteral("20"));
}

// Double-clicking a minimum cell opens nothing. On a value cell the editor opens on the cell's
// text, fully selected and exactly as wide as the cell.
TEST_F(Form1Test, EditorOpensOnlyOverTheValueColumn) {
  Start();
  DoubleClickCell(2, 1);
  EXPECT_FALSE(form_->Editor().isVisible());
  DoubleClickCell(2, 3);
  QLineEdit& edit = form_->Editor();
  ASSERT_TRUE(edit.isVisible());
  EXPECT_TRUE(edit.hasFocus());
  EXPECT_EQ(edit.text(), QStringLiteral("250"));
  EXPECT_EQ(edit.selectedText(), QStringLiteral("250"));
  EXPECT_EQ(edit.width(), form_->Grid().visualRect(form_->Grid().model()->index(2, 3)).width());
}

// Builds the not-a-number message, whose example uses the user's separator: "12,5" under Hungarian
// and "12.5" under English.
RecordedMessage NotANumber(const std::string& separator) {
  return {"Hibás adat", "A faktor értékének számnak kell lennie!\r\n\r\nÍrjon be egy számot, például: 12" + separator + "5",
          MessageIcon::Exclamation};
}

// The three ways a typed entry can end, each with its own check in EnterCommitsAfterTheRangeTest.
enum class Entry { Accepted, OutOfRange, NotANumber };

struct EntryCase {
  const char* name;
  int row;
  const char* typed;
  Entry outcome;
  double value;        // FactorValue afterwards
  const char* shown;   // the cell afterwards, "," standing for the user's separator
};

// Runs every row of kEntries once with a comma locale and once with a point locale.
class EditorEntryTest : public MainWindowFixture,
                        public testing::WithParamInterface<std::tuple<EntryCase, QLocale::Language>> {};

TEST_P(EditorEntryTest, EnterCommitsAfterTheRangeTest) {
  const auto& [entry, language] = GetParam();
  Start(ModelConfiguration(), language);
  // Kept so a refused entry can be shown to leave both the model value and the cell as they were.
  const double before = state_.FactorValue[entry.row];
  const QString cellBefore = Cell(entry.row, 3);
  SetFactor(entry.row, QString::fromUtf8(entry.typed));

  EXPECT_TRUE(Get("Command1").isEnabled());  // every Enter enables "Számol"
  // Only an accepted entry changes FactorValue; a refused one leaves the value from before typing.
  EXPECT_EQ(state_.FactorValue[entry.row], entry.outcome == Entry::Accepted ? entry.value : before);
  if (entry.outcome == Entry::Accepted) {
    EXPECT_TRUE(dialogs_.Take().empty());
    EXPECT_FALSE(form_->Editor().isVisible());
    // The expected text writes "," for the separator, so "12,5" is expected as "12.5" under
    // English.
    EXPECT_EQ(Cell(entry.row, 3), QString::fromUtf8(entry.shown).replace(QLatin1Char(','), QString::fromStdString(Sep())));
  } else {
    // A refusal raises exactly one message, and which one depends on whether the text parsed as a
    // number.
    EXPECT_EQ(dialogs_.Take(),
              std::vector<RecordedMessage>{entry.outcome == Entry::OutOfRange ? kOutOfRange : NotANumber(Sep())});
    // After a refusal the editor stays open and focused, with the whole typed text selected so it
    // can be retyped over.
    EXPECT_TRUE(form_->Editor().hasFocus());
    EXPECT_TRUE(form_->Editor().isVisible());
    EXPECT_EQ(form_->Editor().text(), QString::fromUtf8(entry.typed));
    EXPECT_EQ(form_->Editor().selectedText(), QString::fromUtf8(entry.typed));
    EXPECT_EQ(Cell(entry.row, 3), cellBefore);
  }
}

// A text that is not a number is refused with its own message, also where 0 is in the range;
// a typing mistake never becomes a setting.
const EntryCase kEntries[] = {
    {"PointDecimal", 1, "12.50", Entry::Accepted, 12.5, "12,5"},
    {"CommaDecimal", 1, "12,5", Entry::Accepted, 12.5, "12,5"},
    {"Zero", 1, "0", Entry::Accepted, 0, "0"},
    {"Minimum", 2, "210", Entry::Accepted, 210, "210"},
    {"Maximum", 2, "490", Entry::Accepted, 490, "490"},
    {"AboveMaximum", 1, "240.01", Entry::OutOfRange, 0, ""},
    {"BelowMinimum", 2, "209,9", Entry::OutOfRange, 0, ""},
    {"TextWhereZeroIsInRange", 3, "abc", Entry::NotANumber, 0, ""},
    {"TextWhereZeroIsOutOfRange", 2, "abc", Entry::NotANumber, 0, ""},
    {"TrailingLetter", 1, "4x", Entry::NotANumber, 0, ""},
    {"EmptyWhereZeroIsInRange", 1, "", Entry::NotANumber, 0, ""},
    {"EmptyWhereZeroIsOutOfRange", 2, "", Entry::NotANumber, 0, ""},
};

// Test names join the case name with the separator kind, for example "PointDecimalComma" for
// "12.50" typed under Hungarian.
INSTANTIATE_TEST_SUITE_P(Entries, EditorEntryTest,
                         testing::Combine(testing::ValuesIn(kEntries), testing::Values(QLocale::Hungarian, QLocale::English)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == QLocale::Hungarian ? "Comma" : "Point");
                         });

// Keys go to whatever has the focus, as the keyboard sends them.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sends the key to the focused widget, so each caller must first put the focus where the key
  // should land.
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// As in a spreadsheet: F2 and Enter open a value cell's editor on its text, a character typed on
// it opens the editor with that character; elsewhere in the grid they do what they did.
TEST_F(Form1Test, TheKeyboardOpensTheEditorLikeASpreadsheet) {
  // One key press on the value cell of row 1 and what the editor shows afterwards.
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;      // in the editor afterwards; nullptr: the editor stays closed
    const char* selected;  // of it
  };
  // Opening keys open the editor on the current text, fully selected. A printable key opens it
  // holding just that character with nothing selected. Ctrl+C and Space leave it closed.
  const Case cases[] = {
      {"F2", Qt::Key_F2, Qt::NoModifier, "13", "13"},
      {"Return", Qt::Key_Return, Qt::NoModifier, "13", "13"},
      {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "13", "13"},
      {"Digit", Qt::Key_7, Qt::NoModifier, "7", ""},
      {"KeypadDigit", Qt::Key_7, Qt::KeypadModifier, "7", ""},
      {"Minus", Qt::Key_Minus, Qt::NoModifier, "-", ""},
      {"Letter", Qt::Key_A, Qt::NoModifier, "a", ""},
      {"ControlLetter", Qt::Key_C, Qt::ControlModifier, nullptr, nullptr},
      {"Space", Qt::Key_Space, Qt::NoModifier, nullptr, nullptr},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the grid with the focus on x1's value, because the previous
    // case's Escape or key may have moved it.
    form_->Grid().setFocus();
    form_->Grid().setCurrentCell(1, 3);
    Press(c.key, c.modifiers);
    QLineEdit& edit = form_->Editor();
    if (c.text == nullptr) {
      EXPECT_FALSE(edit.isVisible());
      EXPECT_TRUE(form_->Grid().hasFocus());
      continue;
    }
    ASSERT_TRUE(edit.isVisible());
    EXPECT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(edit.selectedText(), QString::fromUtf8(c.selected));
    EXPECT_EQ(edit.width(), form_->Grid().visualRect(form_->Grid().model()->index(1, 3)).width());
    // Escape closes the editor without committing, which the unchanged value of 13 after the loop
    // confirms.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(edit.isVisible());
  }
  // Every case ended with Escape or never opened the editor, so x1 keeps its start-up value of 13.
  EXPECT_EQ(state_.FactorValue[1], 13);
  EXPECT_TRUE(dialogs_.Take().empty());

  // On a name cell nothing opens, and a typed character does not move the current cell.
  form_->Grid().setCurrentCell(2, 0);
  // F2, Return and a digit on a name cell must neither open the editor nor move the current cell.
  for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_5}) Press(key);
  EXPECT_FALSE(form_->Editor().isVisible());
  EXPECT_EQ(form_->Grid().currentRow(), 2);
}

// A measurement without the mouse: arrows to the value, digits, Enter, Tab to "Számol", Space.
TEST_F(Form1Test, AStudentMeasuresWithTheKeyboardAlone) {
  Start();
  // The focus starts on row 1, column 1, so one Down and two Rights land on x2's value cell.
  ASSERT_TRUE(form_->Grid().hasFocus());  // on row 1, column 1
  Press(Qt::Key_Down);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  ASSERT_EQ(form_->Grid().currentRow(), 2);
  ASSERT_EQ(form_->Grid().currentColumn(), 3);
  // The first digit opens the editor holding "3", and the rest are typed after it, comma included.
  for (const Qt::Key key : {Qt::Key_3, Qt::Key_0, Qt::Key_0, Qt::Key_Comma, Qt::Key_5}) Press(key);
  Press(Qt::Key_Return);
  EXPECT_FALSE(form_->Editor().isVisible());
  // "300,5" commits as 300.5 because the default separator is a comma, and Enter gives the focus
  // back to the grid.
  EXPECT_EQ(state_.FactorValue[2], 300.5);
  EXPECT_EQ(Cell(2, 3), QStringLiteral("300,5"));
  EXPECT_TRUE(form_->Grid().hasFocus());

  // F2 opens on "300,5" fully selected, End drops the selection to the end, and the 5 is appended,
  // which gives 300.55.
  Press(Qt::Key_F2);  // and a second entry in the same cell, starting from its text
  Press(Qt::Key_End);
  Press(Qt::Key_5);
  Press(Qt::Key_Return);
  EXPECT_EQ(state_.FactorValue[2], 300.55);

  Get("Command4").setFocus();  // the tab order leads from "Súgó" to "Számol"
  Press(Qt::Key_Tab);
  Press(Qt::Key_Tab);
  // The Enters above enabled "Számol", so it is now on the tab chain that skipped it at start-up.
  ASSERT_EQ(QApplication::focusWidget(), &Get("Command1"));
  // Space presses the focused button, which runs one measurement and fills Text4.
  Press(Qt::Key_Space);
  EXPECT_NE(state_.LastResult, 0.0);
  EXPECT_FALSE(Get<QLineEdit>("Text4").text().isEmpty());
}

// F1 does what "Súgó" does, from any control and in both modes; Shift+F1 is What's This help.
TEST_F(Form1Test, F1OpensTheHelpAsSugoDoes) {
  Start(ModelConfiguration().With(999, "1"));
  int helps = 0;
  // The handler replaces the real help viewer, so each help request only increments the counter.
  form_->SetHelpHandler([&helps] { ++helps; });
  Click("Command4");
  EXPECT_EQ(helps, 1);

  Press(Qt::Key_F1);  // on the grid
  EXPECT_EQ(helps, 2);
  DoubleClickCell(1, 3);
  Press(Qt::Key_F1);  // in the open editor, which stays open with its entry
  EXPECT_EQ(helps, 3);
  EXPECT_TRUE(form_->Editor().isVisible());
  Click("Option2");
  Get("Command5").setFocus();
  Press(Qt::Key_F1);  // in series mode
  EXPECT_EQ(helps, 4);
  // Shift+F1 must not reach the handler, so the count stays at 4.
  Press(Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(helps, 4);
  // No file dialog is opened by any of the help requests.
  EXPECT_TRUE(dialogs_.fileRequests.empty());
}

// Both Escape and a click elsewhere in the grid close the editor without committing. Since nothing
// was committed, "Számol" stays disabled.
TEST_F(Form1Test, EscapeAndClickingTheGridDropTheEntry) {
  Start();
  DoubleClickCell(1, 3);
  TypeIntoEditor(QStringLiteral("99"), Qt::Key_Escape);
  EXPECT_FALSE(form_->Editor().isVisible());
  EXPECT_EQ(Cell(1, 3), QStringLiteral("13"));
  EXPECT_EQ(state_.FactorValue[1], 13);

  DoubleClickCell(1, 3);
  QTest::keyClicks(&form_->Editor(), QStringLiteral("7"));
  // The click lands on the centre of x2's name cell, outside the editor.
  QTest::mouseClick(form_->Grid().viewport(), Qt::LeftButton, {}, form_->Grid().visualRect(form_->Grid().model()->index(2, 0)).center());
  EXPECT_FALSE(form_->Editor().isVisible());
  EXPECT_EQ(state_.FactorValue[1], 13);
  EXPECT_FALSE(Get("Command1").isEnabled());
}

TEST_F(Form1Test, MeasureShowsANumberNearTheModelAndWritesNoFile) {
  Start();
  SetFactor(3, QStringLiteral("42"));
  DoubleClickCell(1, 3);  // an open editor does not stop a measurement
  QTest::keyClicks(&form_->Editor(), QStringLiteral("200"));
  Click("Command1");
  // Measuring neither closes the editor nor commits its "200", so the result uses the committed
  // value.
  EXPECT_TRUE(form_->Editor().isVisible());
  const QString shown = Get<QLineEdit>("Text4").text();
  // Reading Text4 back with the user's separator recovers LastResult to within 1e-11.
  EXPECT_NEAR(ParseDecimal(shown.toStdString(), Sep()), state_.LastResult, 1e-11);  // 15 significant digits
  // The tolerance is 25 / sqrt(5) * 2, which is about 11.18 * 2 = 22.36 around the expected model
  // value.
  EXPECT_NEAR(state_.LastResult, 596.911973, 25 / std::sqrt(5.0) * 2);  // measured at the committed 13
  // Without an open result file, a measurement creates nothing in the Adatok folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("Adatok")));
}

TEST_F(Form1Test, ResultFileRecordsOneCasePerMeasurement) {
  Start();
  const std::string path = dir_.File("eredmeny.sta");
  dialogs_.fileAnswers = {path};
  Click("Command3");
  ASSERT_EQ(dialogs_.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs_.fileRequests[0].initialDirectory, dir_.Path("Adatok"));
  // Filter entries come as description|pattern pairs, and the SPSS and Stata formats are offered
  // only when kHasReadStat is set.
  EXPECT_EQ(dialogs_.fileRequests[0].filter,
            kHasReadStat ? "STATISTICA adat fájl (*.sta)|*.sta|Excel-munkafüzet (*.xlsx)|*.xlsx|"
                           "OpenDocument-munkafüzet (*.ods)|*.ods|CSV fájl, táblázatkezelőkből (*.csv)|*.csv|"
                           "SPSS adatfájl (*.sav)|*.sav|Stata adatfájl (*.dta)|*.dta|"
                           "Minden támogatott adatfájl (*.sta *.xlsx *.ods *.csv *.sav *.dta)|"
                           "*.sta;*.xlsx;*.ods;*.csv;*.sav;*.dta"
                         : "STATISTICA adat fájl (*.sta)|*.sta|Excel-munkafüzet (*.xlsx)|*.xlsx|"
                           "OpenDocument-munkafüzet (*.ods)|*.ods|CSV fájl, táblázatkezelőkből (*.csv)|*.csv|"
                           "Minden támogatott adatfájl (*.sta *.xlsx *.ods *.csv)|*.sta;*.xlsx;*.ods;*.csv");
  EXPECT_EQ(dialogs_.fileRequests[0].title, "");
  EXPECT_EQ(Get<QAbstractButton>("Command3").text(), QStringLiteral("Fájl bezárása"));
  EXPECT_EQ(Get<QLabel>("Label1").text().toStdString(), path);
  EXPECT_EQ(Get<QLabel>("Label1").toolTip().toStdString(), path);
  // Opening a result file enables "Számol" even though no entry has been committed.
  EXPECT_TRUE(Get("Command1").isEnabled());

  std::vector<double> results;
  Click("Command1");
  results.push_back(state_.LastResult);
  // The second and third measurements use the same settings, yet each is recorded as its own case.
  SetFactor(2, QStringLiteral("300,5"));
  Click("Command1");
  results.push_back(state_.LastResult);
  Click("Command1");
  results.push_back(state_.LastResult);
  Click("Command3");
  EXPECT_EQ(Get<QAbstractButton>("Command3").text(), QStringLiteral("Fájl megnyitása..."));
  EXPECT_EQ(Get<QLabel>("Label1").text(), QString::fromUtf8(kResultFileHint));
  // Closing the file keeps "Számol" enabled and puts the hint back in Label1.
  EXPECT_TRUE(Get("Command1").isEnabled());

  const FileContents file = ReadDataFile(path);
  EXPECT_EQ(file.names, (std::vector<std::string>{"X1", "X2", "X3", "EREDMENY"}));
  ASSERT_EQ(file.cases.size(), 3u);
  // Each case holds the three factor values followed by that measurement's result, in the column
  // order of the names.
  EXPECT_EQ(file.cases[0], (std::vector<double>{13, 250, 42, results[0]}));
  EXPECT_EQ(file.cases[1], (std::vector<double>{13, 300.5, 42, results[1]}));
  EXPECT_EQ(file.cases[2], (std::vector<double>{13, 300.5, 42, results[2]}));

  // A file opened and closed with no measurements still gets its four column names and zero cases.
  dialogs_.fileAnswers = {dir_.File("masik.sta")};  // and another file after closing
  Click("Command3");
  EXPECT_TRUE(state_.Slot.DataFileOpen);
  Click("Command3");
  EXPECT_EQ(ReadDataFile(dir_.File("masik.sta")).cases.size(), 0u);
  EXPECT_EQ(ReadDataFile(dir_.File("masik.sta")).names.size(), 4u);
}

TEST_F(Form1Test, CancellingTheDialogCreatesNothing) {
  Start();
  // An empty answer stands for a cancelled dialog: no file is opened and nothing is created.
  dialogs_.fileAnswers = {""};
  Click("Command3");
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(Get<QAbstractButton>("Command3").text(), QStringLiteral("Fájl megnyitása..."));
  EXPECT_FALSE(Get("Command1").isEnabled());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("Adatok")));
}

TEST_F(Form1Test, AnExistingFileIsReplacedOnlyAfterAYes) {
  Start();
  const std::string path = dir_.File("minta.sta");
  WriteDataFile(path, {"A", "B"}, {{1, 2}, {3, 4}});
  const std::string before = FileBytes(path);
  const RecordedMessage question{
      "Fájl megnyitása",
      "Ez a fájl már létezik:\r\n" + path +
          "\r\n\r\nHa felülírja, a benne lévő adatok elvesznek. Felülírja a fájlt?",
      MessageIcon::Exclamation};

  dialogs_.fileAnswers = {path};
  // Answering No leaves the existing file byte for byte as it was, and clears the remembered path.
  dialogs_.questionAnswers = {false};
  Click("Command3");
  EXPECT_EQ(dialogs_.questions, std::vector<RecordedMessage>{question});
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(state_.Slot.DataFilePath, "");
  EXPECT_EQ(Get<QAbstractButton>("Command3").text(), QStringLiteral("Fájl megnyitása..."));
  EXPECT_EQ(Get<QLabel>("Label1").text(), QString::fromUtf8(kResultFileHint));
  EXPECT_FALSE(Get("Command1").isEnabled());

  // The recorded questions are cleared so the second attempt's question is counted on its own.
  dialogs_.questions.clear();
  dialogs_.fileAnswers = {path};
  dialogs_.questionAnswers = {true};
  Click("Command3");
  EXPECT_EQ(dialogs_.questions, std::vector<RecordedMessage>{question});
  EXPECT_TRUE(state_.Slot.DataFileOpen);
  Click("Command3");
  EXPECT_EQ(ReadDataFile(path).names, (std::vector<std::string>{"X1", "X2", "X3", "EREDMENY"}));
}

// The filter's ".sta" is added only to a name with no extension, so a name ending in ".dat" is
// kept as typed.
TEST_F(Form1Test, ANameTypedWithoutExtensionGetsTheFiltersOne) {
  Start();
  struct Case {
    std::string typed;
    std::string created;
  };
  const Case cases[] = {
      {dir_.File("uj"), dir_.File("uj.sta")},
      {dir_.File("uj.sta"), dir_.File("uj.sta")},
      {dir_.File("regi.dat"), dir_.File("regi.dat")},
  };
  for (const Case& c : cases) {
    // Each expected file is removed first, so no overwrite question is asked, which the check at
    // the end of the test relies on.
    std::filesystem::remove(c.created);
    dialogs_.fileAnswers = {c.typed};
    Click("Command3");
    EXPECT_EQ(state_.Slot.DataFilePath, c.created) << c.typed;
    EXPECT_EQ(Get<QLabel>("Label1").text().toStdString(), c.created) << c.typed;
    Click("Command3");
    EXPECT_EQ(ReadDataFile(c.created).names.size(), 4u) << c.typed;
  }
  // The bare name typed in the first case never appears as a file of its own.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("uj")));
  EXPECT_TRUE(dialogs_.questions.empty());
}

TEST_F(Form1Test, CreatingAFileThatIsInUseFailsWithTheCloseItMessage) {
  Start();
  const std::string path = dir_.File("foglalt.sta");
  // Another handle holds the path open while the window tries to replace it.
  const StaHandle other = StaCreateFile(2, 1, path.c_str());
  ASSERT_NE(other, 0);
  ASSERT_EQ(StaSetData(other, 1, 1, 1.0), 0);  // committed: a new file is at its path from then on
  dialogs_.fileAnswers = {path};
  dialogs_.questionAnswers = {true};  // replace the existing file
  Click("Command3");
  const RecordedMessage expected{"Fájlkezelési hiba",
                                 "A fájl megnyitása NEM sikerült !\r\n\r\nZárja be az adatfájlt a Statistica programban."
                                 "\r\n\r\nOk: a fájlt egy másik program (például egy táblázatkezelő) használja, "
                                 "vagy már meg van nyitva.",
                                 MessageIcon::Exclamation};
  EXPECT_EQ(dialogs_.Take(), std::vector<RecordedMessage>{expected});
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  // Unlike after a No, the chosen path is kept even though opening failed.
  EXPECT_EQ(state_.Slot.DataFilePath, path);
  EXPECT_EQ(Get<QAbstractButton>("Command3").text(), QStringLiteral("Fájl megnyitása..."));
  StaCloseFile(other);
  // The file created through the other handle keeps its own two columns.
  EXPECT_EQ(ReadDataFile(path).names.size(), 2u);  // the other program's file is untouched
}

TEST_F(Form1Test, ExitKeepsTheMeasurementsAndDropsTheEmptyCase) {
  // Runs once leaving by "Kilépés"-style Command2 and once by closing the window, with the same
  // expectations for both.
  for (bool byTitleBar : {false, true}) {
    Start();
    const std::string path = dir_.File(byTitleBar ? "bezar.sta" : "kilep.sta");
    dialogs_.fileAnswers = {path};
    Click("Command3");
    Click("Command1");
    Click("Command1");
    if (byTitleBar)
      form_->close();
    else
      Click("Command2");
    // Both ways of leaving request exit code 0 and close the file, which then holds exactly the
    // two measurements.
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_FALSE(state_.Slot.DataFileOpen);
    EXPECT_EQ(ReadDataFile(path).cases.size(), 2u);
    // The recorded exits and the program state are reset so the second pass starts like the first.
    exits_.clear();
    state_ = ProgramState{};
  }
}

TEST_F(Form1Test, ExitWithoutAFileTouchesNothing) {
  Start();
  Click("Command2");
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("Adatok")));
}

TEST_F(Form1Test, RunTimeErrorIsReportedAndEndsTheProgramKeepingTheFile) {
  // A logarithmic error on a response that is 0 breaks the transformation's domain.
  Start(ModelConfiguration().With(203, "0").With(111, "0").With(204, "2"));
  // The measurement hits a run-time error: one Stop message, exit code 1, and a file that keeps
  // its header with no cases.
  const std::string path = dir_.File("hiba.sta");
  dialogs_.fileAnswers = {path};
  Click("Command3");
  Click("Command1");
  const auto messages = dialogs_.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Mérések szimulációja");
  EXPECT_EQ(messages[0].icon, MessageIcon::Stop);
  EXPECT_NE(messages[0].text.find("logaritmus"), std::string::npos) << messages[0].text;
  EXPECT_EQ(exits_, std::vector<int>{1});
  EXPECT_FALSE(state_.Slot.DataFileOpen);
  EXPECT_EQ(ReadDataFile(path).cases.size(), 0u);
}

TEST_F(Form1Test, AModelThatOnlyGivesZeroIsStoppedWithAMessage) {
  // Here the error ends in an Exclamation message and an empty Text4 instead of an exit, and the
  // open file gains no case.
  Start(ModelConfiguration().With(203, "0").With(111, "0").With(200, "0"));
  const std::string path = dir_.File("nulla.sta");
  dialogs_.fileAnswers = {path};
  Click("Command3");
  Click("Command1");
  const auto messages = dialogs_.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
  EXPECT_NE(messages[0].text.find("1000"), std::string::npos);
  EXPECT_EQ(Get<QLineEdit>("Text4").text(), QString());
  Click("Command3");
  EXPECT_EQ(ReadDataFile(path).cases.size(), 0u);
  EXPECT_TRUE(exits_.empty());
}

// A model whose every result is exactly 0 makes "Számol" give up with its message; the last real
// measurement stays shown and stays the last result.
TEST_F(Form1Test, GivingUpOnZeroResultsKeepsTheLastRealMeasurement) {
  Start();
  SetFactor(3, QStringLiteral("42"));
  Click("Command1");
  const double measured = state_.LastResult;
  const QString shown = Get<QLineEdit>("Text4").text();
  ASSERT_NE(measured, 0.0);
  dialogs_.Take();
  // state_ is changed directly after start-up, and the next "Számol" measures with these values
  // without a restart.
  state_.ResponseSign = 0;
  state_.Coefficients[11] = 0;
  state_.NoiseSigma = 0;
  Click("Command1");
  EXPECT_EQ(state_.LastResult, measured);
  EXPECT_EQ(Get<QLineEdit>("Text4").text(), shown);
  const auto messages = dialogs_.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, ZeroResultsMessage().text);
}

// A measurement the disk refuses is still shown; the message says it is not in the file, and the
// file keeps the measurements before it.
TEST_F(Form1Test, AMeasurementTheDiskRefusesIsShownButReportedAsNotRecorded) {
  Start();
  const std::string path = dir_.File("eredmeny.sta");
  dialogs_.fileAnswers = {path};
  Click("Command3");
  Click("Command1");
  const double recorded = state_.LastResult;
  {
    // The disk refuses writes only while `full` is in scope, so the later close can write
    // normally.
    FullDisk full;
    Click("Command1");
  }
  // The refused measurement is still taken, becomes LastResult and is shown with FormatNumber.
  EXPECT_NE(state_.LastResult, recorded);
  EXPECT_EQ(Get<QLineEdit>("Text4").text().toStdString(), FormatNumber(state_.LastResult));
  const auto messages = dialogs_.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Fájlkezelési hiba");
  // rfind with a start position of 0 matches only at the beginning, so the message must start with
  // this sentence.
  EXPECT_EQ(messages[0].text.rfind("A mérés fájlba írása NEM sikerült", 0), 0u) << messages[0].text;
  EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
  Click("Command3");
  const FileContents file = ReadDataFile(path);
  // The file keeps the first measurement alone, the one taken before the disk refused.
  ASSERT_EQ(file.cases.size(), 1u);
  EXPECT_EQ(file.cases[0].back(), recorded);
}

TEST_F(Form1Test, LongResultPathIsCutOnScreenAndWholeInTheTooltip) {
  Start();
  // A file name of 120 characters makes the path wider than Label1.
  const std::string path = dir_.File(std::string(120, 'h') + ".sta");
  dialogs_.fileAnswers = {path};
  Click("Command3");
  const QLabel& label = Get<QLabel>("Label1");
  // The label's preferred width exceeds its actual width, so the path is cut on screen while the
  // tooltip carries it whole.
  EXPECT_GT(label.sizeHint().width(), label.width());
  EXPECT_EQ(label.toolTip().toStdString(), path);
  // Closes the result file opened above.
  Click("Command3");
}

}  // namespace
}  // namespace meresszim
