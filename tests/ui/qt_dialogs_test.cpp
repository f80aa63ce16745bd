// The real file dialog behind the dialogs seam, driven through its own widgets.
#include "ui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <QTimer>

#include "support/temp_dir.h"
#include "ui/controls.h"

namespace meresszim {
namespace {

// A message box, the file dialog and the main window's controls show one font.
TEST(QtDialogsTest, EveryWindowShowsTheWindowsFont) {
  UseWindowFontEverywhere();
  const QFont font = WindowFont();
  QMessageBox box(QMessageBox::Information, QStringLiteral("Cím"), QStringLiteral("Szöveg"));
  QFileDialog dialog;
  for (const QWidget* widget : std::initializer_list<const QWidget*>{&box, &dialog}) {
    EXPECT_EQ(widget->font(), font) << widget->metaObject()->className();
    for (const QWidget* child : widget->findChildren<QWidget*>())
      EXPECT_EQ(child->font(), font) << child->metaObject()->className();
  }
}

// A name typed without an extension gets the extension of the filter chosen at that moment.
TEST(QtDialogsTest, ANameTypedWithoutExtensionGetsTheChosenFiltersOne) {
  const TempDir dir;
  const OpenFileRequest request{
      "", dir.Path("Adatok"),
      "Adat (*.sta)|*.sta|Táblázat (*.csv)|*.csv|Bármi (*.*)|*.*|Mind (*.sta *.csv)|*.sta;*.csv", "", true};
  const struct {
    int filter;
    std::string name;
  } cases[] = {{0, "terv.sta"}, {1, "terv.csv"}, {2, "terv"}, {3, "terv.sta"}};
  for (const auto& test : cases) {
    QTimer::singleShot(0, [&test] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(types, nullptr);
      types->setCurrentIndex(test.filter);
      // What a click on the list sends.
      Q_EMIT types->activated(test.filter);
      Q_EMIT types->textActivated(types->currentText());
      dialog->selectFile(QStringLiteral("terv"));
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, as the Open button calls it
    });
    EXPECT_EQ(QtDialogs().OpenFile(request), dir.File(test.name)) << "filter " << test.filter;
  }
}

// The detail view shows the whole size and type of every file ("112...KiB" and "SQL...zis"
// were cut in Hungarian), and the name column takes the rest of the width.
TEST(QtDialogsTest, TheDetailColumnsShowTheirWholeTexts) {
  const TempDir dir;
  std::ofstream(dir.Path("Adatok/eredmenyek_a_masodik_oraról.sta"), std::ios::binary)
      << "SQLite format 3" << '\0' << std::string(114'000, 'x');
  std::ofstream(dir.Path("Adatok/terv.csv")) << "X1;X2;X3\n1;2;3\n";
  const OpenFileRequest request{"", dir.Path("Adatok"), "Minden fájl (*.*)|*.*", "", true};
  QLocale::setDefault(QLocale(QLocale::Hungarian));  // the sizes' and types' Hungarian texts
  bool checked = false;
  QTimer::singleShot(0, [&checked] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    dialog->setViewMode(QFileDialog::Detail);
    ASSERT_TRUE(QTest::qWaitFor([details] { return details->model()->rowCount(details->rootIndex()) == 2; }, 10'000));
    QTest::qWait(50);  // the sizes and types follow the names
    const QHeaderView* header = details->header();
    QStyleOptionViewItem option;
    option.initFrom(details);
    for (int row = 0; row < 2; ++row) {
      for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const QModelIndex index = details->model()->index(row, column, details->rootIndex());
        EXPECT_GE(header->sectionSize(column), details->itemDelegate()->sizeHint(option, index).width())
            << index.data().toString().toStdString();
      }
    }
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Stretch);
    checked = true;
    dialog->reject();
  });
  EXPECT_EQ(QtDialogs().OpenFile(request), "");
  QLocale::setDefault(QLocale::c());
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace meresszim
