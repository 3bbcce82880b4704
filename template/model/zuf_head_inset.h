#ifndef TEMPLATE_MODEL_ZUF_HEAD_INSET_H_
#define TEMPLATE_MODEL_ZUF_HEAD_INSET_H_

// Head inset: render target, corrected flag and blur radius.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_HEAD_INSET_PROPERTIES(P)                \
    P(std::string, renderTarget, RenderTarget, "")  \
    P(bool, isCorrected, IsCorrected, true)         \
    P(float, blurRadius, BlurRadius, 3.0f)

class ZUFHeadInset : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_HEAD_INSET_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_HEAD_INSET_H_
