// The real file dialog behind the dialogs seam, driven through its own widgets.
#include "ui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

#include "support/temp_dir.h"

namespace meresszim {
namespace {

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

}  // namespace
}  // namespace meresszim
