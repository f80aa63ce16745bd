#include "ui/controls.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include "ui/twips.h"
#include "ui/whats_this.h"

// The pictures are compiled into this static library and must be registered by hand.
static void RegisterPictures() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)registered;
}

namespace meresszim {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::unique_ptr<QWidget> MakeControl(const ControlSpec& spec) {
  switch (spec.kind) {
    case ControlKind::OptionButton:
      return std::make_unique<QRadioButton>(Text(spec.caption));
    case ControlKind::Frame:
      return std::make_unique<QGroupBox>(Text(spec.caption));
    case ControlKind::Button: {
      auto button = std::make_unique<QPushButton>(Text(spec.caption));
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

void CreateControls(QWidget& window, std::span<const ControlSpec> specs) {
  for (const ControlSpec& spec : specs) {
    QWidget* container = spec.container.empty() ? &window : &Control<QWidget>(window, spec.container);
    QWidget* control = MakeControl(spec).release();
    control->setParent(container);
    control->setObjectName(Text(spec.name));
    control->setGeometry(TwipsRect(spec.left, spec.top, spec.width, spec.height));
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
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(8.25);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QIcon ProgramIcon() {
  RegisterPictures();
  QIcon icon;
  for (const char* size : {"16", "32", "48"}) icon.addFile(QStringLiteral(":/meresszim/program-%1.xpm").arg(QLatin1StringView(size)));
  return icon;
}

QIcon MeasurePicture() {
  RegisterPictures();
  QIcon icon;
  for (const char* size : {"16", "32"}) icon.addFile(QStringLiteral(":/meresszim/measure-%1.xpm").arg(QLatin1StringView(size)));
  return icon;
}

}  // namespace meresszim
