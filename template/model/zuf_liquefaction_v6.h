#ifndef TEMPLATE_MODEL_ZUF_LIQUEFACTION_V6_H_
#define TEMPLATE_MODEL_ZUF_LIQUEFACTION_V6_H_

// Liquefying by a list of brushes, with an edit mode and an eye-enlarging factor.

#include <memory>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_liquefaction_param.h"

#define ZUF_LIQUEFACTION_V6_PROPERTIES(P)                                                              \
    P(std::vector<std::shared_ptr<ZUFLiquefactionParam>>, liquefactionParams, LiquefactionParams, {})  \
    P(bool, editMode, EditMode, false)                                                                 \
    P(float, enlargeeyeFactor, EnlargeeyeFactor, 1.0f)

class ZUFLiquefactionV6 : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_LIQUEFACTION_V6_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_LIQUEFACTION_V6_H_
