/*
 * Declares a component that holds an ordered list of ZUFHairColorItem records and two mask
 * strings.
 */
#ifndef TEMPLATE_MODEL_ZUF_HAIR_COLOR_H_
#define TEMPLATE_MODEL_ZUF_HAIR_COLOR_H_

// Hair colouring: the list of effects and two masks.

#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_hair_color_item.h"

// The list starts empty and holds shared pointers, so changing an item in place goes through no
// setter of this component.
#define ZUF_HAIR_COLOR_PROPERTIES(P)                                               \
    P(std::vector<std::shared_ptr<ZUFHairColorItem>>, effectList, EffectList, {})  \
    P(std::string, hairMask, HairMask, "")                                         \
    P(std::string, yyMaskImage, YyMaskImage, "")

class ZUFHairColor : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_HAIR_COLOR_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_HAIR_COLOR_H_
