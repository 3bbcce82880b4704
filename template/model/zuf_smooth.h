/*
 * Holds the smoothing settings as one property table on a component. Its values are plain numbers,
 * text and flags except sharpenType, which is an integer in memory and passes through a string
 * converter on its way to and from JSON.
 */
#ifndef TEMPLATE_MODEL_ZUF_SMOOTH_H_
#define TEMPLATE_MODEL_ZUF_SMOOTH_H_

// Skin smoothing: strengths, exposure, sharpening type (written and reported by
// its name), histogram range and version.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_string_converters.h"

// A new object is not all zeros: smooth is 0.6, brightenEyeStrength 1, exposureValue 50 and
// overallSmooth true. sharpenType 0 is written as "SharpenDefault" and 1 as "HighPass"; when read,
// a name the converter doesn't know becomes 0.
#define ZUF_SMOOTH_PROPERTIES(P)                                                                                 \
    P(float, smooth, Smooth, 0.6f)                                                                               \
    P(float, faceColorAlpha, FaceColorAlpha, 0.0f)                                                               \
    P(float, sharpenStrength, SharpenStrength, 0.0f)                                                             \
    P(float, sharpenStrengthqfo, SharpenStrengthqfo, 0.0f)                                                       \
    P(float, brightenEyeStrength, BrightenEyeStrength, 1.0f)                                                     \
    P(float, exposureValue, ExposureValue, 50.0f)                                                                \
    P(float, averageSkinDegree, AverageSkinDegree, 0.0f)                                                         \
    P(std::int64_t, sharpenType, SharpenType, 0, jsonmodel::convertWith<ZUFSmoothSharpenTypeStringConverter>())  \
    P(std::int64_t, histogramMinVal, HistogramMinVal, 0)                                                         \
    P(std::int64_t, histogramMaxVal, HistogramMaxVal, 255)                                                       \
    P(std::string, smoothVersion, SmoothVersion, "v6")                                                           \
    P(bool, overallSmooth, OverallSmooth, true)

class ZUFSmooth : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SMOOTH_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SMOOTH_H_
