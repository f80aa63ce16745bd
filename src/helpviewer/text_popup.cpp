/*
 * Turns an HH_POPUP request into a PopupStyle and shows its text in a frameless popup widget that
 * deletes itself on close. ShowAt sizes the widget from sizeHint, which is the text wrapped at 360
 * pixels plus the margins and a one-pixel border on each side, and keeps it on screen. paintEvent
 * draws that same layout, and the first click or key press closes the popup.
 */
#include "helpviewer/text_popup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace meresszim {
namespace {

constexpr int kDefaultMargin = 8;
// The caller's numbers are taken within these bounds, so that the sums of sizeHint() stay small.
constexpr int kMaximumMargin = 200;
constexpr double kMinimumPoints = 1;
constexpr double kMaximumPoints = 200;
constexpr int kMaximumTextWidth = 360;
constexpr int kBorder = 1;
const QColor kDefaultText(0, 0, 0);
const QColor kDefaultBackground(0xFF, 0xFF, 0xE1);

// Red sits in the low byte, then green, then blue: 0x00FF8000 gives red 0x00, green 0x80 and blue
// 0xFF; the top byte is ignored.
std::optional<QColor> FromColorRef(ColorRef color) {
  if (color == kDefaultColor) {
    return std::nullopt;
  }
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

// Any negative margin takes the default: -1 gives 8, 500 gives 200, and 12 stays 12.
int Margin(std::int32_t value) { return value < 0 ? kDefaultMargin : std::min(value, kMaximumMargin); }

QFont FontFrom(const char* spec, const QFont& applicationFont) {
  QFont font = applicationFont;
  if (spec == nullptr) {
    return font;
  }
  // "Arial, 10, 238, BOLD" gives the family Arial and 10 points; style words are looked for from
  // the third part on.
  const QStringList parts = QString::fromUtf8(spec).split(u',');
  if (!parts.value(0).trimmed().isEmpty()) {
    font.setFamily(parts.value(0).trimmed());
  }
  bool ok = false;
  const double size = parts.value(1).trimmed().toDouble(&ok);
  // A size that does not parse, is not finite or is not positive keeps the application's size; 0.5
  // becomes 1 and 300 becomes 200.
  if (ok && std::isfinite(size) && size > 0) {
    font.setPointSizeF(std::clamp(size, kMinimumPoints, kMaximumPoints));
  }
  // The styles follow the character set, in the same part or the next ones.
  for (qsizetype i = 2; i < parts.size(); ++i) {
    for (const QString& word : parts.at(i).split(u' ', Qt::SkipEmptyParts)) {
      if (word.compare(u"bold", Qt::CaseInsensitive) == 0) {
        font.setBold(true);
      } else if (word.compare(u"italic", Qt::CaseInsensitive) == 0) {
        font.setItalic(true);
      } else if (word.compare(u"underline", Qt::CaseInsensitive) == 0) {
        font.setUnderline(true);
      }
    }
  }
  return font;
}

}  // namespace

PopupStyle PopupStyleFrom(const HH_POPUP& popup, const QFont& applicationFont) {
  PopupStyle style;
  const std::optional<QColor> text = FromColorRef(popup.clrForeground);
  const std::optional<QColor> background = FromColorRef(popup.clrBackground);
  style.text = text.value_or(kDefaultText);
  style.background = background.value_or(kDefaultBackground);
  // This runs after the defaults are filled in, so a foreground of -1 on a black background also
  // falls back to both defaults.
  if (style.text == style.background) {
    style.text = kDefaultText;
    style.background = kDefaultBackground;
  }
  style.font = FontFrom(popup.pszFont, applicationFont);
  style.margins = QMargins(Margin(popup.rcMargins.left), Margin(popup.rcMargins.top),
                           Margin(popup.rcMargins.right), Margin(popup.rcMargins.bottom));
  return style;
}

TextPopup::TextPopup(QString text, PopupStyle style, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), text_(std::move(text)), style_(std::move(style)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(style_.font);
  setFocusPolicy(Qt::StrongFocus);
}

QRect TextPopup::TextRect(int width) const {
  // The very tall rectangle leaves the height open, so boundingRect reports the full height of the
  // wrapped text.
  return fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text_);
}

QSize TextPopup::sizeHint() const {
  const QRect text = TextRect(kMaximumTextWidth);
  return QSize(text.width() + style_.margins.left() + style_.margins.right() + 2 * kBorder,
               text.height() + style_.margins.top() + style_.margins.bottom() + 2 * kBorder);
}

void TextPopup::ShowAt(QPoint globalPos) {
  resize(sizeHint());
  QPoint position = globalPos;
  if (const QScreen* screen = QGuiApplication::screenAt(globalPos) ? QGuiApplication::screenAt(globalPos)
                                                                   : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // With an area from 0 to 1919 and a width of 300, x is held at most 1620; the max keeps the
    // upper bound from falling below the left edge when the popup is wider than the area.
    position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
    position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
  }
  move(position);
  show();
  setFocus(Qt::PopupFocusReason);
}

void TextPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), style_.background);
  painter.setPen(style_.text);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect inside = rect().marginsRemoved(style_.margins + QMargins(kBorder, kBorder, kBorder, kBorder));
  painter.drawText(inside, Qt::TextWordWrap, text_);
}

void TextPopup::mousePressEvent(QMouseEvent*) { close(); }

void TextPopup::keyPressEvent(QKeyEvent*) { close(); }

}  // namespace meresszim
