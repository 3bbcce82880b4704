/*
 * Lets a component hold clip records in order, with none by default.
 */
#ifndef TEMPLATE_MODEL_ZUF_ANIMATION_CONTROLLER_H_
#define TEMPLATE_MODEL_ZUF_ANIMATION_CONTROLLER_H_

// The animation clips an entity plays.

#include <memory>
#include <vector>

#include "template/model/zuf_animation_clip.h"
#include "template/model/zuf_component.h"

// The vector's elements are pointers, so test one for null before use unless its source rules that
// out.
#define ZUF_ANIMATION_CONTROLLER_PROPERTIES(P) P(std::vector<std::shared_ptr<ZUFAnimationClip>>, clips, Clips, {})

class ZUFAnimationController : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_ANIMATION_CONTROLLER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ANIMATION_CONTROLLER_H_
