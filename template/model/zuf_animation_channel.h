#ifndef TEMPLATE_MODEL_ZUF_ANIMATION_CHANNEL_H_
#define TEMPLATE_MODEL_ZUF_ANIMATION_CHANNEL_H_

// One animation channel: its name, the transform target and type it drives
// and its sampler.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_ANIMATION_CHANNEL_PROPERTIES(P)                  \
    P(std::string, channel_name_, Channel_name_, {})         \
    P(std::int64_t, transform_target_, Transform_target_, 0) \
    P(std::int64_t, transform_type_, Transform_type_, 0)     \
    P(std::string, sampler_path_, Sampler_path_, {})

class ZUFAnimationChannel : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_ANIMATION_CHANNEL_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMATION_CHANNEL_H_
