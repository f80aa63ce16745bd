// Every caption of both windows shows whole in the twips layout with the fonts we have: the
// layout tables are walked control by control, with the widgets' own size hints as the measure.
// CTest runs this file once more at twice the scale.
#include <QGroupBox>
#include <QHeaderView>
#include <QTimer>

#include "support/main_window_fixture.h"
#include "ui/form2.h"
#include "ui/layout.h"
#include "openfile/result_file.h"

namespace meresszim {
namespace {

constexpr double kWindowPoints = 8.25;
constexpr double kSmallestReadablePoints = 6.0;

// Checks one caption against its control the way the control itself sizes it.
void ExpectWhole(const QWidget& control, const QString& caption, const std::string& where) {
  SCOPED_TRACE(where + " \"" + caption.toStdString() + "\"");
  EXPECT_LE(control.font().pointSizeF(), kWindowPoints);
  EXPECT_GE(control.font().pointSizeF(), kSmallestReadablePoints);
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    ASSERT_EQ(label->text(), caption);
    if (label->wordWrap())
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
    else
      EXPECT_LE(label->sizeHint().width(), label->width());
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    ASSERT_EQ(button->text(), caption);
    EXPECT_LE(button->sizeHint().width(), button->width());
  } else if (qobject_cast<const QGroupBox*>(&control)) {
    EXPECT_TRUE(CaptionFits(control, caption));
  } else {
    ADD_FAILURE() << "a caption on a control of another kind";
  }
}

class CaptionsTest : public MainWindowFixture, public testing::WithParamInterface<QLocale::Language> {};

TEST_P(CaptionsTest, EveryCaptionOfTheMainWindowShowsWhole) {
  Start(ModelConfiguration().With(999, "1"), GetParam());  // with the series controls
  for (const ControlSpec& spec : kForm1Controls) {
    if (!spec.caption.empty())
      ExpectWhole(Get(spec.name), QString::fromUtf8(spec.caption), std::string(spec.name));
  }
  ExpectWhole(Get("Label1"), QString::fromUtf8(kResultFileHint), "Label1");
  ExpectWhole(Get("Label3"), QString::fromUtf8(kDesignFileHint), "Label3");
  ExpectWhole(Get("Label2"), Get<QLabel>("Label2").text(), "Label2");

  const QHeaderView& header = *form_->Grid().horizontalHeader();
  for (int column = 0; column < 4; ++column) {
    const QString caption = form_->Grid().horizontalHeaderItem(column)->text();
    EXPECT_TRUE(CaptionFits(header, caption)) << caption.toStdString();
  }

  dialogs_.fileAnswers = {dir_.File("eredmeny.sta")};
  Click("Command3");
  ExpectWhole(Get("Command3"), QStringLiteral("Fájl bezárása"), "Command3");
  Click("Command3");
}

TEST_P(CaptionsTest, EveryCaptionOfTheColumnDialogShowsWhole) {
  Start(ModelConfiguration(), GetParam());
  bool inspected = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (const ControlSpec& spec : kForm2Controls) {
      if (spec.name == "Label1") continue;  // replaced when the dialog loads
      if (!spec.caption.empty())
        ExpectWhole(Control<QWidget>(*dialog, spec.name), QString::fromUtf8(spec.caption),
                    std::string(spec.name));
    }
    const QLabel& label = Control<QLabel>(*dialog, "Label1");
    ExpectWhole(label, label.text(), "Label1");
    inspected = true;
    dialog->reject();
  });
  EXPECT_EQ(Form2::ChooseFactorColumns(form_.get(), state_, dialogs_), kColumnDialogCancelled);
  EXPECT_TRUE(inspected);
}

INSTANTIATE_TEST_SUITE_P(Locales, CaptionsTest, testing::Values(QLocale::Hungarian, QLocale::C),
                         [](const auto& info) { return info.param == QLocale::C ? "C" : "Hungarian"; });

// The frame's caption interrupts its top border instead of standing above it.
using FrameTest = MainWindowFixture;

TEST_F(FrameTest, CaptionsStandOnTheTopBorder) {
  Start();
  QWidget& frame = Get("Frame2");
  const QImage image = frame.grab().toImage();
  const int lineY = frame.fontMetrics().height() / 2;
  const QColor background = frame.palette().color(frame.backgroundRole());
  const auto differs = [&](int x) {
    return image.pixelColor(QPoint(x, lineY) * image.devicePixelRatio()) != background;
  };
  EXPECT_TRUE(differs(2)) << "border left of the caption";
  EXPECT_TRUE(differs(frame.width() - 4)) << "border right of the caption";
  EXPECT_FALSE(differs(kFrameCaptionLeft + 1)) << "the caption's own background";
}

}  // namespace
}  // namespace meresszim
