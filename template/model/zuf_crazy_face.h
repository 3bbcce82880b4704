#ifndef TEMPLATE_MODEL_ZUF_CRAZY_FACE_H_
#define TEMPLATE_MODEL_ZUF_CRAZY_FACE_H_

// Face morphing towards model faces. `modelIndex` is a position in `models`
// (-1 for none) and is not checked against it; the method is written and
// reported by its name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_crazy_face_model.h"
#include "template/model/zuf_string_converters.h"

#define ZUF_CRAZY_FACE_PROPERTIES(P)                                                                        \
    P(std::int64_t, modelIndex, ModelIndex, -1)                                                             \
    P(std::vector<std::shared_ptr<ZUFCrazyFaceModel>>, models, Models, {})                                  \
    P(std::string, modelImage, ModelImage, "")                                                              \
    P(std::string, faceMaskImage, FaceMaskImage, "")                                                        \
    P(std::string, imageFaceJson, ImageFaceJson, "")                                                        \
    P(float, progress, Progress, 0.0f)                                                                      \
    P(bool, needCache, NeedCache, true)                                                                     \
    P(std::int64_t, method, Method, 2, jsonmodel::convertWith<ZUFFaceMorphingMethodTypeStringConverter>())

class ZUFCrazyFace : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_CRAZY_FACE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CRAZY_FACE_H_
