#ifndef TEMPLATE_MODEL_ZUF_RHYTHM_SOURCE_H_
#define TEMPLATE_MODEL_ZUF_RHYTHM_SOURCE_H_

// Marker: the entity is a rhythm source.

#include "template/model/zuf_component.h"

class ZUFRhythmSource : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_RHYTHM_SOURCE_H_
