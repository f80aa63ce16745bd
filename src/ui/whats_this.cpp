/*
 * Keeps the help file name as a property of the application object and each control's popup number
 * as a property of its widget. An application-wide event filter, installed for the lifetime of a
 * WhatsThisHelp object, turns Shift+F1 into What's This mode. In that mode it turns a click on a
 * numbered control into the help viewer's text popup. It finds the number by walking up from the
 * clicked widget to its window, then passes the file name, the number and the click position to
 * the viewer.
 */
#include "ui/whats_this.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>

#include "helpviewer/window_registry.h"

namespace meresszim {

namespace {

constexpr const char* kHelpFileProperty = "meresszimHelpFile";
constexpr const char* kHelpIDProperty = "WhatsThisHelpID";

// Modifiers must equal Shift exactly, so Ctrl+Shift+F1 does not match.
bool IsShiftF1(const QEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  return key.key() == Qt::Key_F1 && key.modifiers() == Qt::ShiftModifier;
}

}  // namespace

void SetApplicationHelpFile(std::string helpFile) {
  QCoreApplication::instance()->setProperty(kHelpFileProperty, QString::fromStdString(helpFile));
}

std::string ApplicationHelpFile() {
  return QCoreApplication::instance()->property(kHelpFileProperty).toString().toStdString();
}

void SetWhatsThisHelpID(QWidget& control, std::uint32_t id) { control.setProperty(kHelpIDProperty, id); }

std::uint32_t WhatsThisHelpID(const QWidget& control) {
  // The search stops at the widget's window, which is itself checked, so a dialog never takes its
  // owner's number.
  for (const QWidget* widget = &control; widget != nullptr; widget = widget->parentWidget()) {
    // A number explicitly set to 0 also ends the search, giving 0.
    if (const QVariant id = widget->property(kHelpIDProperty); id.isValid()) return id.toUInt();
    if (widget->isWindow()) break;
  }
  return 0;
}

WhatsThisHelp::WhatsThisHelp(HtmlHelpApi& viewer) : viewer_(viewer) {
  QCoreApplication::instance()->installEventFilter(this);
}

WhatsThisHelp::~WhatsThisHelp() { QCoreApplication::instance()->removeEventFilter(this); }

bool WhatsThisHelp::eventFilter(QObject* watched, QEvent* event) {
  if (IsShiftF1(*event)) {
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // keep it from becoming a shortcut, so it arrives as a key press
    } else if (!QWhatsThis::inWhatsThisMode()) {
      QWhatsThis::enterWhatsThisMode();
    }
    // The ShortcutOverride is accepted but passed on, so the key press still arrives. The key
    // press itself is consumed, even when the mode is already on.
    return event->type() == QEvent::KeyPress;
  }
  // Accepting QueryWhatsThis tells Qt the widget has help, so the click in What's This mode comes
  // back as a WhatsThis event.
  if (event->type() != QEvent::QueryWhatsThis && event->type() != QEvent::WhatsThis) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  const std::uint32_t id = widget != nullptr ? WhatsThisHelpID(*widget) : 0;
  // Controls without a number are left to Qt's own What's This handling.
  if (id == 0) return false;
  if (event->type() == QEvent::WhatsThis) {
    QWhatsThis::leaveWhatsThisMode();  // as Qt's own What's This text does
    const std::string helpFile = ApplicationHelpFile();
    HH_POPUP popup;
    popup.cbStruct = kHhPopupPublishedSize;
    popup.idString = id;
    const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
    popup.pt = {at.x(), at.y()};
    popup.clrForeground = kDefaultColor;
    popup.clrBackground = kDefaultColor;
    popup.rcMargins = {-1, -1, -1, -1};
    // The popup's owner is the clicked control's top-level window. The popup structure lives on
    // this frame and is passed by address as the call's integer data.
    viewer_.HtmlHelpA(HandleForWidget(widget->window()), helpFile.c_str(), HH_DISPLAY_TEXT_POPUP,
                      reinterpret_cast<std::uintptr_t>(&popup));
  }
  event->accept();
  return true;
}

}  // namespace meresszim
