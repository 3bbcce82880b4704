#ifndef TEMPLATE_MODEL_ZUF_CAMERA_H_
#define TEMPLATE_MODEL_ZUF_CAMERA_H_

// Camera: a size setting, a render-target key and a duplicate-input setting.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_CAMERA_PROPERTIES(P)                         \
    P(std::int64_t, sizeConfig, SizeConfig, 1280)        \
    P(std::string, renderTargetKey, RenderTargetKey, {}) \
    P(std::int64_t, duplicateInput, DuplicateInput, 0)

class ZUFCamera : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_CAMERA_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CAMERA_H_
