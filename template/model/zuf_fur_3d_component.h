/*
 * Declares a component that stores a file string and a switch; it loads nothing itself.
 */
#ifndef TEMPLATE_MODEL_ZUF_FUR_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_FUR_3D_COMPONENT_H_

// Fur: fur file and automatic scaling.

#include <string>

#include "template/model/zuf_component.h"

// The file starts empty and scaling starts off.
#define ZUF_FUR_3D_COMPONENT_PROPERTIES(P) \
    P(std::string, furFile, FurFile, "")   \
    P(bool, furAutoScaling, FurAutoScaling, false)

class ZUFFur3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_FUR_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_FUR_3D_COMPONENT_H_
