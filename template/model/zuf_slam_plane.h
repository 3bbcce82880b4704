/*
 * Stores one string, src, as a component property; it is empty until set or read from stored data.
 */
#ifndef TEMPLATE_MODEL_ZUF_SLAM_PLANE_H_
#define TEMPLATE_MODEL_ZUF_SLAM_PLANE_H_

// SLAM plane with a source.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_SLAM_PLANE_PROPERTIES(P) P(std::string, src, Src, "")

class ZUFSlamPlane : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_SLAM_PLANE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SLAM_PLANE_H_
