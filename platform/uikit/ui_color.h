#ifndef PLATFORM_UIKIT_UI_COLOR_H_
#define PLATFORM_UIKIT_UI_COLOR_H_

// Stand-in for the platform's colour object, held by value: red, green, blue
// and alpha components, nominally 0..1 (not clamped).

#include "platform/uikit/cg_geometry.h"

struct UIColor {
    CGFloat red = 0.0;
    CGFloat green = 0.0;
    CGFloat blue = 0.0;
    CGFloat alpha = 0.0;

    // Opaque black (0, 0, 0, 1).
    static constexpr UIColor blackColor() { return UIColor{0.0, 0.0, 0.0, 1.0}; }
};

#endif  // PLATFORM_UIKIT_UI_COLOR_H_
