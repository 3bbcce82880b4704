/*
 * Gathers the face beauty settings into one flat component: float strengths, a switch, a lips type
 * number and text values for a version and three image paths. All of them come from a single
 * property list, so the class body has no members written by hand. The list only gives types and
 * starting values; it holds no range limits for the strengths.
 */
#ifndef TEMPLATE_MODEL_ZUF_BEAUTY_H_
#define TEMPLATE_MODEL_ZUF_BEAUTY_H_

// Combined beauty adjustments: lookup-table, face-feature and skin strengths,
// smoothing, sharpening and exposure, eye and nose shadows, and the images they
// use. `lipsType` is a plain number here (no converter), unlike the makeup lips.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

// A new object is not all zeros. The strengths start at 0, but beautyExposure starts at 50,
// lipsType at 2 and enableFaceFeature at true, so clearing every number to 0 does not bring back
// the starting state. The two names ending in qfo are entries of their own beside
// lutFoundationAlpha and beautySharpen, each with its own value.
#define ZUF_BEAUTY_PROPERTIES(P)                                                            \
    P(std::string, beautyVersion, BeautyVersion, "")                                        \
    P(float, lutClearAlpha, LutClearAlpha, 0.0f)                                            \
    P(float, lutFoundationAlpha, LutFoundationAlpha, 0.0f)                                  \
    P(float, lutFoundationAlphaqfo, LutFoundationAlphaqfo, 0.0f)                            \
    P(float, faceFeatureBlendFaceAlphaSoftlight, FaceFeatureBlendFaceAlphaSoftlight, 0.0f)  \
    P(float, faceFeatureBlendFaceAlphaRedCheek, FaceFeatureBlendFaceAlphaRedCheek, 0.0f)    \
    P(float, faceFeatureBlendFaceAlpha, FaceFeatureBlendFaceAlpha, 0.0f)                    \
    P(float, faceFeatureTeethLutAlpha, FaceFeatureTeethLutAlpha, 0.0f)                      \
    P(float, faceFeatureLipsLutAlpha, FaceFeatureLipsLutAlpha, 0.0f)                        \
    P(float, deepSmoothAlpha, DeepSmoothAlpha, 0.0f)                                        \
    P(float, wrinkleAlpha, WrinkleAlpha, 0.0f)                                              \
    P(float, eyeLightenAlpha, EyeLightenAlpha, 0.0f)                                        \
    P(float, eyebrowContrastAlpha, EyebrowContrastAlpha, 0.0f)                              \
    P(float, imageContrastAlpha, ImageContrastAlpha, 0.0f)                                  \
    P(float, skinColorSlider, SkinColorSlider, 0.0f)                                        \
    P(float, eyePouchAlpha, EyePouchAlpha, 0.0f)                                            \
    P(bool, enableFaceFeature, EnableFaceFeature, true)                                     \
    P(std::int64_t, lipsType, LipsType, 2)                                                  \
    P(float, beautySmooth, BeautySmooth, 0.0f)                                              \
    P(float, beautySharpen, BeautySharpen, 0.0f)                                            \
    P(float, beautySharpenqfo, BeautySharpenqfo, 0.0f)                                      \
    P(float, beautyExposure, BeautyExposure, 50.0f)                                         \
    P(float, facialShadowEye, FacialShadowEye, 0.0f)                                        \
    P(float, facialShadowNose, FacialShadowNose, 0.0f)                                      \
    P(std::string, softLightPath, SoftLightPath, "")                                        \
    P(std::string, beautyMultiplyPath, BeautyMultiplyPath, "")                              \
    P(std::string, lipsMaskPath, LipsMaskPath, "")

// Names and types come from the list above; change them there, not here.
class ZUFBeauty : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BEAUTY_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BEAUTY_H_
