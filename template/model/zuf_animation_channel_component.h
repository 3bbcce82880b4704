/*
 * Lets a component own a list of channel records, empty by default.
 */
#ifndef TEMPLATE_MODEL_ZUF_ANIMATION_CHANNEL_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_ANIMATION_CHANNEL_COMPONENT_H_

// The animation channels an entity plays.

#include <memory>
#include <vector>

#include "template/model/zuf_animation_channel.h"
#include "template/model/zuf_component.h"

// The elements are shared_ptr, so a copy of this vector points to the same channels, and an edit
// through one copy shows in the other.
#define ZUF_ANIMATION_CHANNEL_COMPONENT_PROPERTIES(P) \
    P(std::vector<std::shared_ptr<ZUFAnimationChannel>>, animation_channels_, Animation_channels_, {})

class ZUFAnimationChannelComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ANIMATION_CHANNEL_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMATION_CHANNEL_COMPONENT_H_
