#ifndef TEMPLATE_MODEL_ZUF_FACE_INSET_H_
#define TEMPLATE_MODEL_ZUF_FACE_INSET_H_

// Face inset into another layer: cut range, resources, flip, scale, render
// target and model version. "Flip" keeps its capital F as the documents have it.

#include <memory>
#include <string>

#include "template/model/zuf_component.h"
#include "template/model/zuf_rect.h"
#include "template/model/zuf_vec2.h"

#define ZUF_FACE_INSET_PROPERTIES(P)                                              \
    P(std::shared_ptr<ZUFRect>, cutRange, CutRange, std::make_shared<ZUFRect>())  \
    P(std::string, maskResource, MaskResource, "")                                \
    P(float, Flip, Flip, 0.0f)                                                    \
    P(std::shared_ptr<ZUFVec2>, scale, Scale, std::make_shared<ZUFVec2>())        \
    P(std::string, stretchResource, StretchResource, "")                          \
    P(std::string, renderTarget, RenderTarget, "")                                \
    P(std::string, modelVersion, ModelVersion, "V5")

class ZUFFaceInset : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FACE_INSET_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FACE_INSET_H_
