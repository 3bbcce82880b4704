/*
 * Declares a component with one integer time.
 */
#ifndef TEMPLATE_MODEL_ZUF_PREFERRED_COVER_TIME_H_
#define TEMPLATE_MODEL_ZUF_PREFERRED_COVER_TIME_H_

// The preferred cover time.

#include <cstdint>

#include "template/model/zuf_component.h"

// The default 0 cannot be told by value from a cover time set to 0.
#define ZUF_PREFERRED_COVER_TIME_PROPERTIES(P) P(std::int64_t, coverTime, CoverTime, 0)

class ZUFPreferredCoverTime : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_PREFERRED_COVER_TIME_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_PREFERRED_COVER_TIME_H_
