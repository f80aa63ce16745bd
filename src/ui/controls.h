// Creates a window's controls from its layout table.
#pragma once

#include <QFont>
#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <span>

#include "ui/layout.h"

namespace meresszim {

// Creates every control of `specs` inside `window` (or inside the frame named as container),
// with objectName, geometry, caption, tooltip and hidden/disabled state as the table says.
void CreateControls(QWidget& window, std::span<const ControlSpec> specs);

// Finds a control created by CreateControls.
template <typename T>
T& Control(const QWidget& window, std::string_view name) {
  T* control = window.findChild<T*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  Q_ASSERT(control);
  return *control;
}

// The classic dialog font, 8.25 pt sans serif, that the twips layouts are made for.
QFont WindowFont();

// Makes WindowFont() the font of every window the program shows: its own and Qt's (message boxes,
// the file dialog, menus, tooltips), which otherwise take the platform's fonts for their kind
// (under some Windows setups a serif one for message boxes). Called once, after the application.
void UseWindowFontEverywhere();

// Whether `caption` shows whole in `control` with the control's font: on one line within its
// width, together with what the control draws beside it (a radio indicator, a button's frame);
// a word-wrapping label must hold the whole wrapped text within its height, a table header's
// caption its narrowest section.
bool CaptionFits(const QWidget& control, const QString& caption);

// Our fonts are wider than the one the twips were measured for: gives `control` the largest
// size up to its window font's at which every caption of `captions` fits, so that the layout
// keeps its places. A control whose captions fit already keeps the window font.
void FitCaptionFont(QWidget& control, const QStringList& captions);

// The frames' captions stand on their top border, as on the classic frame.
inline constexpr int kFrameCaptionLeft = 6;  // pixels from the frame's left edge
inline constexpr int kFrameCaptionPadding = 2;

QIcon ProgramIcon();
QIcon MeasurePicture();  // shared by "Számol" and "Start"

}  // namespace meresszim
