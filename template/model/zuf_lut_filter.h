/*
 * Keeps the two settings of a lookup-table filter; a new one has intensity 1 and an empty source
 * until one is set.
 */
#ifndef TEMPLATE_MODEL_ZUF_LUT_FILTER_H_
#define TEMPLATE_MODEL_ZUF_LUT_FILTER_H_

// Lookup-table filter: intensity and source.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_LUT_FILTER_PROPERTIES(P)      \
    P(float, intensity, Intensity, 1.0f)  \
    P(std::string, src, Src, "")

class ZUFLUTFilter : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_LUT_FILTER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LUT_FILTER_H_
