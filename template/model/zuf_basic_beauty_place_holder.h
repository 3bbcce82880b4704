#ifndef TEMPLATE_MODEL_ZUF_BASIC_BEAUTY_PLACE_HOLDER_H_
#define TEMPLATE_MODEL_ZUF_BASIC_BEAUTY_PLACE_HOLDER_H_

// Stand-in for the basic beauty effects: one status number each for smoothing,
// beauty and makeup.

#include <cstdint>

#include "template/model/zuf_component.h"

#define ZUF_BASIC_BEAUTY_PLACE_HOLDER_PROPERTIES(P) \
    P(std::int64_t, smoothStatus, SmoothStatus, 0)  \
    P(std::int64_t, beautyStatus, BeautyStatus, 0)  \
    P(std::int64_t, makeupStatus, MakeupStatus, 0)

class ZUFBasicBeautyPlaceHolder : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BASIC_BEAUTY_PLACE_HOLDER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BASIC_BEAUTY_PLACE_HOLDER_H_
