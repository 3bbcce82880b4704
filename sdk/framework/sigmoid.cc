/*
 * Squashes a score into 0 to 1: x = 0 gives 0.5.
 */
#include "sdk/framework/sigmoid.h"

#include <cmath>

extern "C" float sigmoid(float x) {
    return 1.0f / (std::exp(-x) + 1.0f);
}
