/*
 * Builds the main window from its layout table and runs its handlers. Button clicks, grid double
 * clicks and the keys caught by the event filter all run inside Guarded, which turns a
 * std::exception into the run-time error report that ends the program. The window reads and writes
 * the shared ProgramState: the factor values edited in the grid, the last result, and the slot of
 * the open result or design file. The constructor ends in Load. PrepareGrid must create the cell
 * items before FillGridRow or the editor touch a factor's cells. The long design check and series
 * run report through ShowProgress, which repaints at once because those loops do not yield.
 */
#include "ui/form1.h"

#include "statfile/statfile.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <filesystem>

#include "model/decimal.h"
#include "model/simulation.h"
#include "openfile/result_file.h"
#include "platform/data_folder.h"
#include "platform/utf8_path.h"
#include "ui/controls.h"
#include "ui/form2.h"
#include "ui/twips.h"

namespace meresszim {

namespace {

// One row's height, used for the data rows and for the horizontal header that stands in for the
// hidden row 0.
constexpr int kGridRowHeight = 300;  // twips
// Each of the four columns gets this share of the grid's width: a grid 5655 twips wide gives
// columns of lround(0.23 × 5655) = 1301 twips, 92% of the width in all.
constexpr double kGridColumnShare = 0.23;
// The column of the factor's own value, the only column the editor opens on.
constexpr int kValueColumn = 3;

const char* const kDescription =
    " A Statistica  Experimental Design programmal előre elkészített kísérleti terv paraméterei alapján a "
    "program automatikusan elvégzi a kívánt kísérletek szimulációját, és azok eredményét a fájlba írja vissza."
    "\r\n\r\n"
    "A faktorok értékeinek az értelmezési tartományon belül kell esniük. Ezt a program ellenőrzi, és probléma "
    "esetén hibaüzenetben figyelmeztet."
    "\r\n\r\n"
    "Az eredmények egy új, EREDMENY nevű oszlopba kerülnek. "
    "\r\n\r\n"
    "FONTOS: A szimuláció idejére a Statistica programban be kell zárni az adatfájlt, ellenkező esetben "
    "fájlkezelési hiba lép fel !";

// A number as the program shows it (FormatNumber), for a cell or a box.
QString NumberText(double value) { return QString::fromStdString(FormatNumber(value)); }

// The cell's rectangle in twips, measured from the grid's own top-left corner.
QRect CellTwips(const QTableWidget& grid, int row, int column) {
  // visualRect is relative to the viewport; adding the viewport's position makes the rectangle
  // relative to the grid widget, past its header and frame.
  const QRect cell = grid.visualRect(grid.model()->index(row, column)).translated(grid.viewport()->pos());
  return {PixelsToTwips(cell.left()), PixelsToTwips(cell.top()), PixelsToTwips(cell.width()),
          PixelsToTwips(cell.height())};
}

}  // namespace

// endProgram_ leaves the Qt event loop unless SetEndProgram replaces it.
Form1::Form1(ProgramState& state, Dialogs& dialogs, std::string programDir)
    : state_(state),
      dialogs_(dialogs),
      programDir_(std::move(programDir)),
      endProgram_([](int code) { QCoreApplication::exit(code); }) {
  // A fixed-size window with a close button and a What's This button, and without minimize or
  // maximize buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Mérések szimulációja"));
  setWindowIcon(ProgramIcon());
  setFont(WindowFont());
  CreateControls(*this, kForm1Controls);

  // The program starts in single-measurement mode: Frame4 is shown, and Frame1 is hidden by its
  // table flag.
  Control<QRadioButton>(*this, "Option1").setChecked(true);
  auto& grid = Grid();
  grid.setFont(WindowFont());  // the grid's own font happens to be the same
  // With a minimum section size of 1, no style minimum can hold the rows above the 300-twip
  // height.
  grid.verticalHeader()->setMinimumSectionSize(1);
  grid.verticalHeader()->setDefaultSectionSize(TwipsToPixels(kGridRowHeight));
  // Row 0 is the fixed header row: it stays in the grid for its texts and numbering, while the
  // table's own header shows it, in its place and height, so that it never scrolls away.
  grid.setRowHidden(0, true);
  // The header takes row 0's height; it is neither clickable nor highlighted, so it serves only as
  // the caption row.
  grid.horizontalHeader()->setFixedHeight(TwipsToPixels(kGridRowHeight));
  grid.horizontalHeader()->setSectionsClickable(false);
  grid.horizontalHeader()->setHighlightSections(false);
  grid.horizontalHeader()->show();
  // Row 1 is the first visible row, because row 0 is hidden.
  grid.setCurrentCell(1, 0);
  Control<QFrame>(*this, "Shape1").setBackgroundRole(QPalette::Button);
  // Shape1 is the progress track in the button colour; Shape2 lies above it as the fill whose
  // width ShowProgress sets.
  QPalette fill = Control<QFrame>(*this, "Shape2").palette();
  fill.setColor(QPalette::Window, QColor(0, 0, 128));
  Control<QFrame>(*this, "Shape2").setPalette(fill);
  // These labels take no focus, so tabbing skips them.
  for (auto name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) Control<QLabel>(*this, name).setFocusPolicy(Qt::NoFocus);

  QWidget* previous = nullptr;
  // Chains each name of kForm1TabOrder to the next one, so Tab walks the list in order.
  for (std::string_view name : kForm1TabOrder) {
    QWidget* next = &Control<QWidget>(*this, name);
    if (previous) setTabOrder(previous, next);
    previous = next;
  }

  // Both filters go to eventFilter, which sees the editor's Enter and Escape and the grid's keys
  // and focus before the controls do.
  Editor().installEventFilter(this);
  grid.installEventFilter(this);
  ConnectHandlers();
  // Runs last, once every control and handler exists.
  Load();
}

void Form1::Load() {
  // The probe writes a sample number into the hidden Text1 and hands back what the box then holds;
  // DetectDecimalSeparator decides the separator from that text.
  state_.DecimalSeparator = DetectDecimalSeparator([this](const std::string& text) {
    auto& text1 = Control<QLineEdit>(*this, "Text1");
    text1.setText(QString::fromStdString(text));
    return text1.text().toStdString();
  });
  const QRect cell = CellTwips(Grid(), Grid().currentRow(), Grid().currentColumn());
  // The editor is 5 twips narrower and 200 twips lower than the current cell, never below zero: a
  // 1301 × 300-twip cell gives 1296 × 100 twips. OpenEditor sets the geometry again each time it
  // opens.
  Editor().resize(TwipsToPixels(cell.width() - 5), TwipsToPixels(std::max(cell.height() - 200, 0)));
  // The description's \r\n pairs become \n before the text is shown and measured.
  const QString description =
      QString::fromUtf8(kDescription).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Control<QLabel>(*this, "Label2").setText(description);
  SetStatusLine("Label3", QString::fromUtf8(kDesignFileHint));
  // Captions set at run time fit as those of the layout table do; a path in a status line is
  // cut off instead and shown whole in its tooltip.
  FitCaptionFont(Control<QWidget>(*this, "Label2"), {description});
  FitCaptionFont(Control<QWidget>(*this, "Label3"), {QString::fromUtf8(kDesignFileHint)});
  FitCaptionFont(Control<QWidget>(*this, "Label1"), {QString::fromUtf8(kResultFileHint)});
  FitCaptionFont(Control<QWidget>(*this, "Command3"),
                 {QStringLiteral("Fájl megnyitása..."), QStringLiteral("Fájl bezárása")});
  // In the table Frame4 lies to the right of Frame1; moving it onto Frame1's place lets the option
  // buttons swap the two frames in one spot.
  Control<QWidget>(*this, "Frame4").move(Control<QWidget>(*this, "Frame1").pos());
  // The client area is 6115 − 2 × 45 = 6025 twips wide and 5745 twips high.
  setFixedSize(TwipsToPixels(kForm1OuterWidth - 2 * kWindowBorderTwips), TwipsToPixels(kForm1ClientHeight));
}

void Form1::ConnectHandlers() {
  // Each click handler runs inside Guarded, so a std::exception it throws ends the program with a
  // report instead of escaping into Qt's event loop.
  const auto onClick = [this](std::string_view name, void (Form1::*handler)()) {
    connect(&Control<QAbstractButton>(*this, name), &QAbstractButton::clicked, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  onClick("Option1", &Form1::Option1Click);
  onClick("Option2", &Form1::Option2Click);
  onClick("Command1", &Form1::Command1Click);
  onClick("Command2", &Form1::Command2Click);
  onClick("Command3", &Form1::Command3Click);
  onClick("Command5", &Form1::Command5Click);
  onClick("Command6", &Form1::Command6Click);
  onClick("Command4", &Form1::Command4Click);
  // GridDoubleClick reads the grid's current cell, not the row and column the signal carries.
  connect(&Grid(), &QTableWidget::cellDoubleClicked, this, [this] { Guarded([this] { GridDoubleClick(); }); });
}

// Both look the control up by name on every call, and assert that it exists.
QTableWidget& Form1::Grid() const { return Control<QTableWidget>(*this, "MSFlexGrid1"); }
QLineEdit& Form1::Editor() const { return Control<QLineEdit>(*this, "Edit"); }

void Form1::ShowStudentCode(const std::string& code) {
  // The label is a child of Frame4, so it shows and hides with that frame; its rectangle is given
  // in twips within the frame.
  auto* label = new QLabel(QStringLiteral("Hallgatói kód: ") + QString::fromStdString(code), &Control<QGroupBox>(*this, "Frame4"));
  label->setObjectName(QStringLiteral("StudentCodeLabel"));
  label->setGeometry(TwipsToPixels(2520), TwipsToPixels(480), TwipsToPixels(3375), TwipsToPixels(255));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setToolTip(QStringLiteral("Ezzel a kóddal mér; módosítása: „Hallgatói kód módosítása” a menüben, vagy meresszim --uj-kod"));
  label->show();
}

void Form1::HideSeriesControls() {
  // Hides the mode switch and the series frame, which leaves only the single-measurement frame.
  for (auto name : {"Option1", "Option2", "Frame1"}) Control<QWidget>(*this, name).hide();
}

void Form1::PrepareGrid() {
  auto& grid = Grid();
  const int columnWidth = TwipsToPixels(std::lround(kGridColumnShare * PixelsToTwips(grid.width())));
  // Row 0 holds the captions and rows 1..FactorCount hold one factor each, so a factor's number is
  // its row.
  grid.setRowCount(state_.FactorCount + 1);
  for (int column = 0; column < 4; ++column) {
    grid.setColumnWidth(column, columnWidth);
    for (int row = 0; row <= state_.FactorCount; ++row) {
      auto* item = new QTableWidgetItem;
      // Caption cells can be neither selected nor edited. Data cells can be selected but not
      // edited in place, because editing goes through the Edit box.
      if (row == 0) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
      } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(column == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
      }
      grid.setItem(row, column, item);
    }
  }
  const char* headers[] = {"Faktorok", "Minimum értéke", "Maximum értéke", "A faktor értéke"};
  QStringList captions;
  for (int column = 0; column < 4; ++column) {
    captions.append(QString::fromUtf8(headers[column]));
    grid.item(0, column)->setText(captions.back());
    // The header shows a clone of each row 0 item, because row 0 itself stays hidden.
    grid.setHorizontalHeaderItem(column, grid.item(0, column)->clone());
  }
  // The whole header gets one font: the largest one at which all four captions fit.
  FitCaptionFont(*grid.horizontalHeader(), captions);
}

void Form1::FillGridRow(int factor) {
  auto& grid = Grid();
  // Factor 1 is labelled "x1". The row's items must already exist (PrepareGrid); the values are
  // read from state_ at the same index.
  grid.item(factor, 0)->setText(QStringLiteral("x%1").arg(factor));
  grid.item(factor, 3)->setText(NumberText(state_.FactorValue[factor]));
  grid.item(factor, 1)->setText(NumberText(state_.FactorMin[factor]));
  grid.item(factor, 2)->setText(NumberText(state_.FactorMax[factor]));
}

void Form1::SetLabel1Caption(const QString& caption) { SetStatusLine("Label1", caption); }

void Form1::SetStatusLine(std::string_view name, const QString& caption) {
  // A path too long for the line is cut off on screen; its tooltip shows it whole.
  auto& label = Control<QLabel>(*this, name);
  label.setText(caption);
  label.setToolTip(caption);
}

void Form1::PutFocusOnFirstValue() {
  // Selects column 1 of row 1, the first factor's minimum.
  Grid().setCurrentCell(1, 1);
  Grid().setFocus();
}

void Form1::Option1Click() {
  // Only a button that is now checked swaps the frames.
  if (!Control<QRadioButton>(*this, "Option1").isChecked()) return;
  Control<QWidget>(*this, "Frame4").show();
  Control<QWidget>(*this, "Frame1").hide();
}

void Form1::Option2Click() {
  if (!Control<QRadioButton>(*this, "Option2").isChecked()) return;
  Control<QWidget>(*this, "Frame1").show();
  Control<QWidget>(*this, "Frame4").hide();
}

void Form1::Command4Click() {
  // With no help handler set, the click does nothing.
  if (showHelp_) showHelp_();
}

void Form1::GridDoubleClick() {
  // Only value cells of data rows open the editor; the name, minimum and maximum columns stay
  // read-only.
  if (Grid().currentColumn() != kValueColumn || Grid().currentRow() < 1) return;
  OpenEditor(Grid().currentItem()->text());
  // Double click, F2 and Enter select the whole value, so typing replaces it. A typed character
  // opens the editor without this selection.
  Editor().selectAll();
}

// The editor opens over the current value cell with text, the cursor at its end.
void Form1::OpenEditor(const QString& text) {
  auto& grid = Grid();
  auto& edit = Editor();
  edit.show();
  edit.raise();
  const QRect cell = CellTwips(grid, grid.currentRow(), grid.currentColumn());
  edit.setGeometry(TwipsRect(cell.left() + 250, cell.top() + 700, cell.width(), cell.height() - 50));
  // QLineEdit::setText puts the cursor at the end, so the characters typed next follow the first
  // one.
  edit.setText(text);
  edit.setFocus();
}

// As in a spreadsheet, F2 and Enter on a value cell open its editor on the cell's text, and a
// character typed there opens it on that character. True when the key was used.
bool Form1::GridKeyPress(const QKeyEvent& key) {
  const auto& grid = Grid();
  // Outside value cells, or while the editor is open, the keys are left to the grid.
  if (grid.currentColumn() != kValueColumn || grid.currentRow() < 1 || Editor().isVisible()) return false;
  // Shift and keypad flags are ignored, so shifted characters and numpad digits still count. Any
  // other modifier, such as Ctrl or Alt, leaves the key to the grid.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (modifiers != Qt::NoModifier) return false;
  if (key.key() == Qt::Key_F2 || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
    GridDoubleClick();
    return true;
  }
  const QString typed = key.text();
  // Only a single printable character other than a space opens the editor: "7" opens it on "7",
  // while a space or Tab does not.
  if (typed.size() != 1 || !typed.at(0).isPrint() || typed.at(0).isSpace()) return false;
  OpenEditor(typed);
  return true;
}

void Form1::EditEnter() {
  // Command1 is enabled on every Enter, before the value is checked.
  Control<QWidget>(*this, "Command1").setEnabled(true);
  auto& grid = Grid();
  auto& edit = Editor();
  const int r = grid.currentRow();
  // Parses with the separator found in Load; text that is not a number gives no value.
  const std::optional<double> typed = ReadDecimal(edit.text().toStdString(), state_.DecimalSeparator);
  if (!typed) {
    // A typing mistake is not a setting: it is refused as a value outside the range is.
    dialogs_.ShowMessage("Hibás adat",
                         "A faktor értékének számnak kell lennie!\r\n\r\nÍrjon be egy számot, például: " +
                             FormatNumber(12.5),
                         MessageIcon::Exclamation);
    edit.selectAll();
    edit.setFocus();
    return;
  }
  // The new value is stored before the range check, and the old one is put back if the check
  // fails, so a refused value never stays in state.
  const double old = state_.FactorValue[r];
  state_.FactorValue[r] = *typed;
  const double value = state_.FactorValue[r];
  if (InFactorRange(state_, r, value)) {
    // On success the cell shows the value as FormatNumber writes it, the editor closes and focus
    // returns to the grid.
    grid.setCurrentCell(r, kValueColumn);
    grid.item(r, kValueColumn)->setText(NumberText(value));
    edit.hide();
    grid.setFocus();
    return;
  }
  dialogs_.ShowMessage("Hibás adat", "A faktor értékének a fenti határokon belül kell lennie!", MessageIcon::Exclamation);
  // The editor stays open on the refused text, selected for retyping.
  state_.FactorValue[r] = old;
  edit.show();
  edit.selectAll();
  edit.setFocus();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // When focus comes back to the grid, the editor closes without storing its text.
  if (watched == &Grid() && event->type() == QEvent::FocusIn) {
    Editor().hide();
  } else if (watched == &Grid() && event->type() == QEvent::KeyPress) {
    bool used = false;
    // Grid keys also run through Guarded. A used key is eaten, so the grid does not act on it as
    // well.
    Guarded([&] { used = GridKeyPress(*static_cast<QKeyEvent*>(event)); });
    if (used) return true;
  } else if (watched == &Editor()) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Guarded([this] { EditEnter(); });
      } else if (key == Qt::Key_Escape) {
        Grid().setFocus();
        Editor().hide();  // also when the window is not active and no focus event comes
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // A click in the editor selects its whole text.
      Editor().selectAll();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Command1Click() {
  // A result of exactly 0.0 counts as no measurement: a message is shown, and LastResult, the
  // result box and the file stay as they were.
  const double measured = MeasureNonZero(state_);
  if (measured == 0.0) {
    ShowMessage(ZeroResultsMessage());
    return;
  }
  state_.LastResult = measured;
  Control<QLineEdit>(*this, "Text4").setText(NumberText(state_.LastResult));
  // The factor values and the result are recorded in the slot's result file; ShowMessage shows a
  // message only when there is one.
  ShowMessage(MessageFor(RecordMeasurement(state_.Slot, state_.FactorValue.Values(), state_.LastResult)));
}

void Form1::Command3Click() {
  // One button both opens and closes the result file, depending on whether the slot holds an open
  // file.
  if (state_.Slot.DataFileOpen)
    CloseResultFile();
  else
    CreateResultFile();
}

void Form1::CreateResultFile() {
  const std::string chosen = ChooseDataFile();
  // When no file is chosen, the empty path is stored in the slot and nothing else changes.
  if (chosen.empty()) {
    state_.Slot.DataFilePath = chosen;
    return;
  }
  // The chosen path is passed through WithFilterExtension with the data-file filter; this is the
  // path asked about and created.
  const std::string path = WithFilterExtension(chosen, DataFileFilter());
  std::error_code error;
  // The error_code overload does not throw; if the check itself fails, exists returns false and
  // the file is created without asking.
  if (std::filesystem::exists(PathFromUtf8(path), error) &&
      !dialogs_.AskYesNo("Fájl megnyitása",
                         "Ez a fájl már létezik:\r\n" + path +
                             "\r\n\r\nHa felülírja, a benne lévő adatok elvesznek. Felülírja a fájlt?",
                         MessageIcon::Exclamation))
    return;  // "Nem": everything stays as it was
  // The new file is given the factor count, the student code, the decimal separator character and
  // the program fingerprint.
  const OpenResult created = CreateResultFileAt(state_.Slot, path, state_.FactorCount, state_.StudentCode,
                                                DecimalSeparatorChar(state_.DecimalSeparator), state_.ProgramFingerprint);
  // Only a file that was actually opened switches the button to closing, shows its path and
  // enables Számol. The outcome's message is shown in every case.
  if (created.outcome == OpenOutcome::Opened) {
    Control<QAbstractButton>(*this, "Command3").setText(QStringLiteral("Fájl bezárása"));
    SetLabel1Caption(QString::fromStdString(state_.Slot.DataFilePath));
    Control<QWidget>(*this, "Command1").setEnabled(true);
  }
  ShowMessage(MessageFor(created));
}

void Form1::CloseResultFile() {
  // The kind is read before CloseSlot, so the decision rests on what was open.
  const bool designFile = state_.Slot.DataFileKind == OpenFileKind::DesignFile;
  CloseSlot(state_.Slot);
  Control<QAbstractButton>(*this, "Command3").setText(QStringLiteral("Fájl megnyitása..."));
  SetLabel1Caption(QString::fromUtf8(kResultFileHint));
  if (designFile) {
    // The loaded plan is gone: the series frame goes back to its first state.
    SetStatusLine("Label3", QString::fromUtf8(kDesignFileHint));
    Control<QWidget>(*this, "Command6").setEnabled(false);
  }
}

void Form1::Command5Click() {
  // When RefusalWhileOpen gives a message, that message is shown and nothing is opened.
  if (const auto refusal = RefusalWhileOpen(state_.Slot))
    ShowMessage(refusal);
  else
    OpenDesignFile();
}

void Form1::OpenDesignFile() {
  const std::string path = ChooseDataFile();
  if (path.empty()) {
    state_.Slot.DataFilePath = path;
    return;
  }
  RepaintBeforeLongLoop();
  // Reset so that the first ShowProgress call of this load always resizes the fill.
  progressPixels_ = -1;
  const OpenResult opened = meresszim::OpenDesignFile(state_.Slot, path, DecimalSeparatorChar(state_.DecimalSeparator));
  if (opened.outcome != OpenOutcome::Opened) {
    ShowMessage(MessageFor(opened));
    Control<QWidget>(*this, "Shape2").hide();
    return;
  }
  // 0 when no columns need choosing; otherwise the dialog's answer, kColumnDialogCancelled
  // included, goes to ValidateDesignFile as it is.
  const std::int16_t firstFactorColumn = FactorColumnsToChoose(state_) ? ChooseFactorColumns() : 0;
  const DesignLoadResult loaded =
      ValidateDesignFile(state_, firstFactorColumn,
                         [this](std::int64_t done, std::int64_t total) { ShowProgress(done, total); });
  // ShowProgress makes Shape2 visible, so it is hidden again on every way out.
  if (loaded.outcome != DesignLoadOutcome::Loaded) {
    ShowMessage(MessageFor(loaded));  // over the progress bar as far as the check got
    Control<QWidget>(*this, "Shape2").hide();
    return;
  }
  // Start is enabled, and the status line shows the file, only after a successful check.
  Control<QWidget>(*this, "Command6").setEnabled(true);
  Control<QWidget>(*this, "Shape2").hide();
  SetStatusLine("Label3", QString::fromStdString(state_.Slot.DataFilePath));
  ShowMessage(MessageFor(loaded));
}

void Form1::Command6Click() {
  // Start does nothing unless a design file is open.
  if (!state_.Slot.DataFileOpen || state_.Slot.DataFileKind != OpenFileKind::DesignFile) return;
  // "Nem" keeps the design loaded and the file as it is.
  if (const auto question = UnkeptContentQuestion(state_)) {
    // AcceptUnkeptLoss runs only after the answer "Igen".
    if (!dialogs_.AskYesNo(question->title, question->text, question->icon)) return;
    AcceptUnkeptLoss(state_);
  }
  // Reset so that the first progress call resizes the fill; Shape2 is shown from the start of the
  // run.
  progressPixels_ = -1;
  Control<QWidget>(*this, "Shape2").show();
  RepaintBeforeLongLoop();
  const SeriesRunResult outcome =
      RunSeries(state_, [this](std::int64_t done, std::int64_t total) { ShowProgress(done, total); });
  // Whatever the outcome, the status line goes back to its hint and Start is disabled, so another
  // run needs another file from "Tallózás...".
  Control<QWidget>(*this, "Shape2").hide();
  SetStatusLine("Label3", QString::fromUtf8(kDesignFileHint));
  Control<QWidget>(*this, "Command6").setEnabled(false);
  ShowMessage(MessageFor(outcome));
}

void Form1::ShowProgress(std::int64_t done, std::int64_t total) {
  auto& fill = Control<QWidget>(*this, "Shape2");
  const auto& track = Control<QWidget>(*this, "Shape1");
  // The fill's width in twips is the track's share done/total: a 1995-twip track at 50 of 200
  // gives 498.75 twips.
  const auto width = static_cast<float>(static_cast<double>(PixelsToTwips(track.width())) * done / total);
  const int pixels = TwipsToPixels(width);
  fill.setVisible(true);
  // Calls that leave the pixel width unchanged skip the repaints, so a long loop repaints only
  // when the fill changes by at least a pixel.
  if (pixels == progressPixels_) return;
  progressPixels_ = pixels;
  fill.resize(pixels, fill.height());
  fill.repaint();  // the loop does not yield, so paint now
  // Repainting the parent over the track's rectangle redraws the track and the fill above it at
  // once.
  track.parentWidget()->repaint(track.geometry());
}

std::string Form1::ChooseDataFile() {
  OpenFileRequest request;
  // The dialog starts in DataFolder(programDir_), filters for data files and hides the read-only
  // option.
  request.initialDirectory = DataFolder(programDir_);
  request.filter = DataFileFilter();
  request.hideReadOnly = true;
  return dialogs_.OpenFile(request);
}

std::int16_t Form1::ChooseFactorColumns() {
  // Form2 is modal, so this returns only after the dialog has closed.
  const std::int16_t firstColumn = Form2::ChooseFactorColumns(this, state_, dialogs_);
  RepaintBeforeLongLoop();  // where the column dialog stood
  return firstColumn;
}

void Form1::RepaintBeforeLongLoop() {
  // The loops that follow do not yield to the event loop, so user input waits until they end;
  // the window is painted now, so that no remnant of a closed dialog stays on it meanwhile.
  repaint();
}

void Form1::Command2Click() { ExitPath(); }

void Form1::ExitPath() {
  // The open file is closed before the program ends. exiting_ keeps closeEvent from running this
  // path a second time.
  CloseSlot(state_.Slot);
  exiting_ = true;
  endProgram_(0);
}

// F1 opens the help as "Súgó" does: no control uses the key, so it comes here from whichever has
// the focus. Shift+F1 stays What's This help (ui/whats_this.h).
void Form1::keyPressEvent(QKeyEvent* event) {
  // Only F1 without modifiers opens help; Shift+F1 and other combinations reach the base class.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    Guarded([this] { Command4Click(); });
    return;
  }
  QWidget::keyPressEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
  // Closing the window by its frame ends the program the same way as "Kilép"; the close is always
  // accepted.
  if (!exiting_) ExitPath();
  event->accept();
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window is centred only on its first show, so later shows keep the position the user chose.
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = this->screen()) {
    // The frame geometry includes the title bar and border, so the whole window is centred on the
    // screen's available area.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void ShowRunTimeError(Dialogs& dialogs, const std::string& description) {
  dialogs.ShowMessage("Mérések szimulációja", "Futási hiba: " + description + "\r\n\r\nA program futása megszakad.",
                      MessageIcon::Stop);
}

// Ends the program like ExitPath, but with exit status 1 and after the error message.
void Form1::ReportRunTimeError(const std::string& description) {
  ShowRunTimeError(dialogs_, description);
  CloseSlot(state_.Slot);
  exiting_ = true;
  endProgram_(1);
}

void Form1::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ReportRunTimeError(error.what());
  }
}

void Form1::ShowMessage(const std::optional<UserMessage>& message) {
  // An empty message shows nothing.
  if (message) dialogs_.ShowMessage(message->title, message->text, message->icon);
}

}  // namespace meresszim
