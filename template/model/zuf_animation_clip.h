#ifndef TEMPLATE_MODEL_ZUF_ANIMATION_CLIP_H_
#define TEMPLATE_MODEL_ZUF_ANIMATION_CLIP_H_

// One animation clip and its play state. Its `type` is a plain field, never a
// class choice.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_ANIMATION_CLIP_PROPERTIES(P)                 \
    P(std::int64_t, type, Type, 0)                       \
    P(std::int64_t, state, State, 0)                     \
    P(std::int64_t, duration, Duration, 0)               \
    P(std::int64_t, progress, Progress, 0)               \
    P(std::int64_t, startTime, StartTime, 0)             \
    P(std::string, name, Name, {})                       \
    P(std::string, resourceKey, ResourceKey, {})         \
    P(std::int64_t, resourceVersion, ResourceVersion, 0) \
    P(std::int64_t, clipIndex, ClipIndex, 0)

class ZUFAnimationClip : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_ANIMATION_CLIP_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMATION_CLIP_H_
