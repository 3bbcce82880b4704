/*
 * Declares the record type that ZUFCrazyFace keeps in its models list, each one carrying its own
 * images, point data and blending strengths.
 */
#ifndef TEMPLATE_MODEL_ZUF_CRAZY_FACE_MODEL_H_
#define TEMPLATE_MODEL_ZUF_CRAZY_FACE_MODEL_H_

// One morphing model: masks, face points and colours of the model image as
// number lists, blend and distortion alphas. A record: its setters only store.

#include <string>

#include <nlohmann/json.hpp>

#include "template/model/zuf_serializable.h"

// The point fields differ in form: faceMaskPoints is a string, while modelImageFacePoints is a
// JSON number array. faceMaskImage and modelImage share their names with properties of
// ZUFCrazyFace but are separate fields, and nothing here copies one to the other. Both alphas
// start at 0.5.
#define ZUF_CRAZY_FACE_MODEL_PROPERTIES(P)                                                                            \
    P(std::string, faceMaskImage, FaceMaskImage, "")                                                                  \
    P(std::string, faceMaskPoints, FaceMaskPoints, "")                                                                \
    P(nlohmann::json, modelImageFacePoints, ModelImageFacePoints, nlohmann::json::array(), jsonmodel::numberArray())  \
    P(nlohmann::json, modelImageFaceColor, ModelImageFaceColor, nlohmann::json::array(), jsonmodel::numberArray())    \
    P(std::string, modelImage, ModelImage, "")                                                                        \
    P(float, blendAlpha, BlendAlpha, 0.5f)                                                                            \
    P(float, distortionAlpha, DistortionAlpha, 0.5f)                                                                  \
    P(bool, closeEye, CloseEye, false)

class ZUFCrazyFaceModel : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_CRAZY_FACE_MODEL_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CRAZY_FACE_MODEL_H_
