#ifndef TEMPLATE_MODEL_ZUF_CHANNEL_MIXER_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_CHANNEL_MIXER_CONFIG_H_

// Channel mixer: the output red, green and blue rows; the identity by default.
// A record: its setters only store.

#include <memory>

#include "template/model/zuf_record_makers.h"
#include "template/model/zuf_serializable.h"
#include "template/model/zuf_vec3.h"

#define ZUF_CHANNEL_MIXER_CONFIG_PROPERTIES(P)                                     \
    P(std::shared_ptr<ZUFVec3>, outRed, OutRed, ZUFVec3Make(1.0f, 0.0f, 0.0f))     \
    P(std::shared_ptr<ZUFVec3>, outGreen, OutGreen, ZUFVec3Make(0.0f, 1.0f, 0.0f)) \
    P(std::shared_ptr<ZUFVec3>, outBlue, OutBlue, ZUFVec3Make(0.0f, 0.0f, 1.0f))

class ZUFChannelMixerConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_CHANNEL_MIXER_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CHANNEL_MIXER_CONFIG_H_
