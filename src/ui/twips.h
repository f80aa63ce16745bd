// Window layouts are given in twips (1/1440 inch) from the top-left corner of each control's
// container. This is the one place where they become pixels: 15 twips a logical pixel, the
// classic 96-dpi ratio; Qt's own scaling takes care of screens with other densities.
#pragma once

#include <QRect>
#include <cmath>

namespace meresszim {

inline constexpr double kTwipsPerPixel = 15.0;

inline int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline int PixelsToTwips(int pixels) { return static_cast<int>(std::lround(pixels * kTwipsPerPixel)); }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

}  // namespace meresszim
