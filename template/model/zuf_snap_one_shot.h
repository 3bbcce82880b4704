#ifndef TEMPLATE_MODEL_ZUF_SNAP_ONE_SHOT_H_
#define TEMPLATE_MODEL_ZUF_SNAP_ONE_SHOT_H_

// One snapshot into an output texture id, with a trigger flag and the last time
// step (2147483647 when new); the model never changes either by itself.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

#define ZUF_SNAP_ONE_SHOT_PROPERTIES(P)            \
    P(std::string, outTextureId, OutTextureId, "") \
    P(bool, triggered, Triggered, false)           \
    P(std::int64_t, last_dt, Last_dt, 2147483647)

class ZUFSnapOneShot : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SNAP_ONE_SHOT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SNAP_ONE_SHOT_H_
