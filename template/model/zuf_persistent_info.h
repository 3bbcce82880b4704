/*
 * Declares a component holding a width and a height as 64-bit integers.
 */
#ifndef TEMPLATE_MODEL_ZUF_PERSISTENT_INFO_H_
#define TEMPLATE_MODEL_ZUF_PERSISTENT_INFO_H_

// Persistent render size; both keys end in an underscore.

#include <cstdint>

#include "template/model/zuf_component.h"

// The accessor suffixes keep the underscore too, as in setRender_size_width_. Both sizes start at
// 0.
#define ZUF_PERSISTENT_INFO_PROPERTIES(P)                      \
    P(std::int64_t, render_size_width_, Render_size_width_, 0) \
    P(std::int64_t, render_size_height_, Render_size_height_, 0)

class ZUFPersistentInfo : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PERSISTENT_INFO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PERSISTENT_INFO_H_
