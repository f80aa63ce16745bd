// Where a help window opens on the screen. A window type may ask for any rectangle, one off
// every screen or larger than any; a window type without one opens beside the window the user
// asked for help from. Either way the help window ends up inside one screen's available area.
#pragma once

#include <QRect>
#include <optional>

namespace meresszim {

// The geometry of a new help window whose window type asks for position, or for none.
QRect HelpWindowGeometry(const std::optional<QRect>& position);

}  // namespace meresszim
