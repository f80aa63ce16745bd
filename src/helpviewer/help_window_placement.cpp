// Where a help window opens; see help_window_placement.h.
#include "helpviewer/help_window_placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace meresszim {

namespace {

const QSize kDefaultSize(900, 640);
const QSize kMinimumSize(200, 150);
constexpr int kNarrowestBeside = 600;  // narrower than this, a window beside another is no use

// A window type may ask for any rectangle, one off every screen or larger than any. The window
// goes inside the available area of the screen it asks for (else the primary screen), no
// larger than that area and no smaller than kMinimumSize.
QRect FitToScreen(const QRect& wanted) {
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    return QRect(QPoint(), kDefaultSize);
  }
  const QRect area = screen->availableGeometry();
  const QSize size = wanted.size().boundedTo(area.size()).expandedTo(kMinimumSize);
  const int x = std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1));
  const int y = std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1));
  return QRect(QPoint(x, y), size);
}

// A window type without a position of its own: the window opens beside the window the user
// asked for help from, on the side with more room, as wide as that room allows down to
// kNarrowestBeside, and always inside the available area of that window's screen.
QRect BesideActiveWindow(QSize wanted) {
  const QWidget* active = QApplication::activeWindow();
  const QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return QRect(QPoint(), wanted);
  }
  const QRect area = screen->availableGeometry();
  QSize size = wanted.boundedTo(area.size()).expandedTo(kMinimumSize);
  QRect placed(QPoint(), size);
  if (active == nullptr) {
    placed.moveCenter(area.center());
  } else {
    const QRect beside = active->frameGeometry();
    const int roomRight = area.right() - beside.right();
    const int roomLeft = beside.left() - area.left();
    const bool right = roomRight >= roomLeft;
    placed.setWidth(
        std::clamp(std::max(roomRight, roomLeft), std::min(kNarrowestBeside, size.width()), size.width()));
    placed.moveLeft(right ? beside.right() + 1 : beside.left() - placed.width());
    placed.moveTop(beside.top());
  }
  placed.moveLeft(
      std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - placed.width() + 1)));
  placed.moveTop(
      std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - placed.height() + 1)));
  return placed;
}

}  // namespace

QRect HelpWindowGeometry(const std::optional<QRect>& position) {
  return position.has_value() ? FitToScreen(*position) : BesideActiveWindow(kDefaultSize);
}

}  // namespace meresszim
