// Twips (1440 an inch) to pixels and back, through the screen's resolution.
#pragma once

#include <cmath>

namespace quill {

inline constexpr double kTwipsPerInch = 1440.0;

inline int TwipsToPixels(double twips, double dots_per_inch) {
  return static_cast<int>(std::lround(twips * dots_per_inch / kTwipsPerInch));
}

inline double PixelsToTwips(int pixels, double dots_per_inch) {
  return pixels * kTwipsPerInch / dots_per_inch;
}

}  // namespace quill
