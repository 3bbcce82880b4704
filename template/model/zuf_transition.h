/*
 * Declares a component describing a transition between two indexes, with its timing, scaling,
 * rendering choice and source.
 */
#ifndef TEMPLATE_MODEL_ZUF_TRANSITION_H_
#define TEMPLATE_MODEL_ZUF_TRANSITION_H_

// How a transition between states or segments runs.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

// Untouched, it runs from index 0 to index 1 with a duration of 0 and an empty src.
#define ZUF_TRANSITION_PROPERTIES(P)           \
    P(std::int64_t, firstIndex, FirstIndex, 0) \
    P(std::int64_t, lastIndex, LastIndex, 1)   \
    P(std::int64_t, duration, Duration, 0)     \
    P(std::int64_t, scaleMode, ScaleMode, 1)   \
    P(std::int64_t, renderType, RenderType, 0) \
    P(std::string, src, Src, {})

class ZUFTransition : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TRANSITION_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TRANSITION_H_
