/*
 * Declares a component that keeps the settings and the resulting colours of a clustering step side
 * by side.
 */
#ifndef TEMPLATE_MODEL_ZUF_CLUSTER_COLOR_H_
#define TEMPLATE_MODEL_ZUF_CLUSTER_COLOR_H_

// Colour clustering: render target, colour counts, ready flag, the colours
// and a sync flag.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_color_item.h"
#include "template/model/zuf_component.h"

// The counts 4 and 16 are separate settings, and nothing here ties either to the length of
// colorArray. A type with a comma outside parentheses would split into two macro arguments, so it
// needs an alias.
#define ZUF_CLUSTER_COLOR_PROPERTIES(P)                                        \
    P(std::string, colorRenderTargetID, ColorRenderTargetID, "")               \
    P(std::int64_t, colorNum, ColorNum, 4)                                     \
    P(std::int64_t, clusterColorNum, ClusterColorNum, 16)                      \
    P(bool, colorReady, ColorReady, false)                                     \
    P(std::vector<std::shared_ptr<ZUFColorItem>>, colorArray, ColorArray, {})  \
    P(bool, isSync, IsSync, false)

class ZUFClusterColor : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_CLUSTER_COLOR_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_CLUSTER_COLOR_H_
