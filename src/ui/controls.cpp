/*
 * Turns a window's control specs into Qt widgets: each spec becomes a widget of its kind, is
 * parented to the window or to a named container, is placed by its twips rectangle, and gets a
 * caption font. The caption font is the largest size, stepping down from the window font, at which
 * every caption fits. CaptionFits judges the fit from the style's metrics according to the widget
 * kind, and FitCaptionFont walks the point sizes. WindowFont and UseWindowFontEverywhere give the
 * whole application one font, so a control reset to the default font starts from it. The icons
 * come from compiled-in resources, which are registered once before first use.
 */
#include "ui/controls.h"

#include <QApplication>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "ui/twips.h"
#include "ui/whats_this.h"

// The pictures are compiled into this static library and must be registered by hand.
static void RegisterPictures() {
  // A function-local static is initialized only once, so the resources are registered on the first
  // call however many icons are asked for later.
  static const bool registered = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)registered;
}

namespace meresszim {

namespace {

// A view need not end in a null, so its size is passed and the conversion stops at the view's end.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// FitCaptionFont's bounds: from the 8.25-point window font it tries 8.0, 7.75, … 6.0, which is
// nine sizes at most, and stays at 6.0 when none fits.
constexpr double kSmallestCaptionPoints = 6.0;
constexpr double kCaptionPointStep = 0.25;

// A frame whose caption interrupts its top border, instead of standing above it.
class FrameBox final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  // The border starts half a line down, so the caption's middle sits on it. A Mid line with a
  // Light line one pixel inside gives an etched edge, and the caption's rectangle is filled with
  // the background to cut the border beneath it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int lineY = metrics.height() / 2;
    const QRect border = rect().adjusted(0, lineY, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(border.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(border.adjusted(1, 1, 0, 0));
    if (title().isEmpty()) return;
    const QRect caption(kFrameCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kFrameCaptionPadding,
                        metrics.height());
    painter.fillRect(caption, palette().color(backgroundRole()));
    style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                          title(), QPalette::WindowText);
  }
};

// The text size is measured with mnemonics honoured, so an '&' adds no width; the style then adds
// its own indicator and margins for a button of `type`.
QSize ButtonSize(const QWidget& control, QStyle::ContentsType type, const QString& caption) {
  QStyleOptionButton option;
  option.initFrom(&control);
  option.text = caption;
  const QSize text = control.fontMetrics().size(Qt::TextShowMnemonic, caption);
  return control.style()->sizeFromContents(type, &option, text, &control);
}

std::unique_ptr<QWidget> MakeControl(const ControlSpec& spec) {
  switch (spec.kind) {
    case ControlKind::OptionButton:
      return std::make_unique<QRadioButton>(Text(spec.caption));
    case ControlKind::Frame:
      return std::make_unique<FrameBox>(Text(spec.caption));
    case ControlKind::Button: {
      auto button = std::make_unique<QPushButton>(Text(spec.caption));
      // With autoDefault off, a button that takes focus does not become the one Enter presses.
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::PictureButton: {
      auto button = std::make_unique<QToolButton>();
      button->setText(Text(spec.caption));
      button->setIcon(MeasurePicture());
      button->setIconSize(QSize(32, 32));
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      return button;
    }
    case ControlKind::TextBox:
      return std::make_unique<QLineEdit>(Text(spec.caption));
    case ControlKind::Label:
    case ControlKind::WrappingLabel: {
      auto label = std::make_unique<QLabel>(Text(spec.caption));
      label->setWordWrap(spec.kind == ControlKind::WrappingLabel);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::Grid: {
      // The grid starts with 2 rows and 4 columns, has no headers and is read-only.
      auto grid = std::make_unique<QTableWidget>(2, 4);
      grid->horizontalHeader()->hide();
      grid->verticalHeader()->hide();
      grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
      grid->setSelectionMode(QAbstractItemView::SingleSelection);
      grid->setTabKeyNavigation(false);
      grid->setWordWrap(false);
      grid->setTextElideMode(Qt::ElideNone);  // a cell clips its text, as the classic grid does
      return grid;
    }
    case ControlKind::ListBox: {
      auto list = std::make_unique<QListWidget>();
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      return list;
    }
    case ControlKind::Rectangle: {
      auto shape = std::make_unique<QFrame>();
      shape->setFrameShape(QFrame::Box);
      shape->setAutoFillBackground(true);
      shape->setFocusPolicy(Qt::NoFocus);
      return shape;
    }
  }
  return nullptr;
}

}  // namespace

// A spec with a container is put inside the control of that name, so that control must already
// exist or come from an earlier spec.
void CreateControls(QWidget& window, std::span<const ControlSpec> specs) {
  for (const ControlSpec& spec : specs) {
    QWidget* container = spec.container.empty() ? &window : &Control<QWidget>(window, spec.container);
    // Ownership passes to the Qt parent, which deletes the control along with itself.
    QWidget* control = MakeControl(spec).release();
    control->setParent(container);
    control->setObjectName(Text(spec.name));
    // The geometry is set before the caption font is fitted, because CaptionFits measures against
    // the control's final width and height.
    control->setGeometry(TwipsRect(spec.left, spec.top, spec.width, spec.height));
    if (!spec.caption.empty()) FitCaptionFont(*control, {Text(spec.caption)});
    if (!spec.toolTip.empty()) control->setToolTip(Text(spec.toolTip));
    if (spec.whatsThisHelpID != 0) SetWhatsThisHelpID(*control, spec.whatsThisHelpID);
    control->setVisible(!spec.hidden);
    control->setEnabled(!spec.disabled);
  }
}

QFont WindowFont() {
  // Where MS Sans Serif is missing, a face of Arial's metrics keeps the captions inside the
  // twips rectangles they were measured for; wider faces would cut them off.
  QFont font;
  // The fallbacks are tried in order when a family is missing.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(8.25);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void UseWindowFontEverywhere() {
  const QFont font = WindowFont();
  // The application-wide font alone is not enough, since the theme's per-class fonts would
  // override it; each of those classes is set as well.
  QApplication::setFont(font);
  // The kinds of widget the platform's theme gives a font of their own.
  static constexpr const char* kKinds[] = {
      "QMenu",          "QMenuBar",     "QMenuItem",      "QMessageBox",     "QLabel",
      "QTipLabel",      "QStatusBar",   "QMdiSubWindowTitleBar", "QDockWidgetTitle", "QPushButton",
      "QCheckBox",      "QRadioButton", "QToolButton",    "QAbstractItemView", "QListView",
      "QHeaderView",    "QListBox",     "QComboMenuItem", "QComboLineEdit",  "QSmallFont",
      "QMiniFont",
  };
  for (const char* kind : kKinds) QApplication::setFont(font, kind);
}

// Text boxes, lists, grids and rectangles have no caption to judge, so they always fit.
bool CaptionFits(const QWidget& control, const QString& caption) {
  const QFontMetrics metrics = control.fontMetrics();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    if (label->wordWrap()) {
      // The bounding box is given a height of 1<<20 so that only the width forces wrapping; the
      // wrapped text must then fit within the label's height.
      const QRect wrapped =
          metrics.boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, caption);
      return wrapped.width() <= label->width() && wrapped.height() <= label->height();
    }
    return metrics.horizontalAdvance(caption) <= label->width();
  }
  if (qobject_cast<const QRadioButton*>(&control))
    return ButtonSize(control, QStyle::CT_RadioButton, caption).width() <= control.width();
  if (qobject_cast<const QPushButton*>(&control))
    return ButtonSize(control, QStyle::CT_PushButton, caption).width() <= control.width();
  if (qobject_cast<const QToolButton*>(&control)) {
    // The caption stands under the picture, a blank's width from either side.
    return metrics.horizontalAdvance(caption) + 2 * metrics.horizontalAdvance(QLatin1Char(' ')) +
               2 * control.style()->pixelMetric(QStyle::PM_ButtonMargin) <=
           control.width();
  }
  // A header's caption must fit its narrowest section, which is capped at the header's own width;
  // with no sections that width is the limit.
  if (const auto* header = qobject_cast<const QHeaderView*>(&control)) {
    int narrowest = header->width();
    for (int section = 0; section < header->count(); ++section)
      narrowest = std::min(narrowest, header->sectionSize(section));
    return metrics.horizontalAdvance(caption) + 2 * control.style()->pixelMetric(QStyle::PM_HeaderMargin) <=
           narrowest;
  }
  // This mirrors FrameBox's painted caption, from kFrameCaptionLeft with padding on both sides.
  if (qobject_cast<const QGroupBox*>(&control))
    return kFrameCaptionLeft + metrics.horizontalAdvance(caption) + 2 * kFrameCaptionPadding <=
           control.width();
  return true;
}

void FitCaptionFont(QWidget& control, const QStringList& captions) {
  const auto allFit = [&] {
    return std::all_of(captions.begin(), captions.end(),
                       [&](const QString& caption) { return CaptionFits(control, caption); });
  };
  // The font is reset first, so a control fitted smaller before can grow back when its captions
  // change.
  control.setFont(QFont());  // back to the font of its window
  if (allFit()) return;
  QFont font = control.font();
  for (double points = font.pointSizeF() - kCaptionPointStep; points >= kSmallestCaptionPoints;
       points -= kCaptionPointStep) {
    font.setPointSizeF(points);
    control.setFont(font);
    if (allFit()) return;
  }
}

QIcon ProgramIcon() {
  RegisterPictures();
  QIcon icon;
  // Several sizes are added so that Qt can pick the nearest one for each use; the same holds for
  // the measure picture below.
  for (const char* size : {"16", "32", "48", "64", "96"}) icon.addFile(QStringLiteral(":/meresszim/program-%1.xpm").arg(QLatin1StringView(size)));
  return icon;
}

QIcon MeasurePicture() {
  RegisterPictures();
  QIcon icon;
  for (const char* size : {"16", "32", "64"}) icon.addFile(QStringLiteral(":/meresszim/measure-%1.xpm").arg(QLatin1StringView(size)));
  return icon;
}

}  // namespace meresszim
