// Creates a window's controls from its layout table.
#pragma once

#include <QFont>
#include <QIcon>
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

QIcon ProgramIcon();
QIcon MeasurePicture();  // shared by "Számol" and "Start"

}  // namespace meresszim
