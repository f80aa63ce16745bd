// Every caption of both windows shows whole in the twips layout with the fonts we have: the
// layout tables are walked control by control, with the widgets' own size hints as the measure.
// CTest runs this file once more at twice the scale.
#include <QGroupBox>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTimer>

#include "support/main_window_fixture.h"
#include "ui/form2.h"
#include "ui/layout.h"
#include "openfile/result_file.h"

namespace meresszim {
namespace {

constexpr double kWindowPoints = 8.25;
constexpr double kSmallestReadablePoints = 6.0;

// Where a frame's caption ends on screen, and where the border resumes after it: the last column
// of the caption's ink (dark pixels in the caption's band) and the first column right of it
// where the top border is drawn again. Measured on the painted frame, not by the code that fits
// the caption.
struct CaptionExtent {
  int lastInk = -1;
  int borderAfter = -1;
};

CaptionExtent PaintedCaption(const QWidget& frame) {
  const QImage image = const_cast<QWidget&>(frame).grab().toImage();  // grab() paints, it changes nothing
  const qreal scale = image.devicePixelRatio();
  const QColor background = frame.palette().color(frame.backgroundRole());
  const int band = frame.fontMetrics().height();
  const auto at = [&](int x, int y) { return image.pixelColor(QPoint(x, y) * scale); };
  CaptionExtent extent;
  for (int x = 0; x < frame.width(); ++x) {
    for (int y = 0; y < band; ++y)
      if (qGray(at(x, y).rgb()) < 96) extent.lastInk = x;
  }
  const int lineY = band / 2;
  for (int x = extent.lastInk + 1; x < frame.width() && extent.borderAfter < 0; ++x)
    if (at(x, lineY) != background) extent.borderAfter = x;
  return extent;
}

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
  } else if (const auto* frame = qobject_cast<const QGroupBox*>(&control)) {
    ASSERT_EQ(frame->title(), caption);
    const CaptionExtent painted = PaintedCaption(control);
    EXPECT_GT(painted.lastInk, 0) << "no caption painted";
    EXPECT_GT(painted.borderAfter, painted.lastInk) << "the caption runs into the frame's right border";
    EXPECT_LT(painted.borderAfter, control.width() - 2) << "no border between the caption and the right edge";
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

  // A header section elides what does not fit the label rectangle its style gives it: measured
  // the way the header paints, each caption comes out unshortened.
  const QHeaderView& header = *form_->Grid().horizontalHeader();
  for (int column = 0; column < 4; ++column) {
    const QString caption = form_->Grid().horizontalHeaderItem(column)->text();
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.rect = QRect(0, 0, header.sectionSize(column), header.height());
    option.section = column;
    option.text = caption;
    const QRect label = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    EXPECT_EQ(header.fontMetrics().elidedText(caption, header.textElideMode(), label.width()), caption);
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
