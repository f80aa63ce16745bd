// The small text window of HH_DISPLAY_TEXT_POPUP: wrapped text in a frame at a point of the
// screen, closed by the next click or key press anywhere.
#pragma once

#include "helpviewer/html_help_api.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

namespace meresszim {

struct PopupStyle {
  QColor text;
  QColor background;
  QFont font;
  QMargins margins;
};

// The look that an HH_POPUP asks for. Colours of -1 and margins of -1 take the defaults (black
// on light yellow, 8 pixels); so do foreground and background of one colour, which would hide
// the text. Other margins are capped at 200 pixels. The font string reads "face, size, charset,
// BOLD ITALIC UNDERLINE", the size taken within 1 to 200 points; missing parts keep the
// application's font.
PopupStyle PopupStyleFrom(const HH_POPUP& popup, const QFont& applicationFont);

class TextPopup final : public QWidget {
 public:
  TextPopup(QString text, PopupStyle style, QWidget* parent);

  // Shows the popup with its top-left corner at globalPos, moved inside the screen if needed.
  void ShowAt(QPoint globalPos);

  const QString& Text() const { return text_; }
  const PopupStyle& Style() const { return style_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect TextRect(int width) const;

  QString text_;
  PopupStyle style_;
};

}  // namespace meresszim
