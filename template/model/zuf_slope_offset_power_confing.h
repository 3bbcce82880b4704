#ifndef TEMPLATE_MODEL_ZUF_SLOPE_OFFSET_POWER_CONFING_H_
#define TEMPLATE_MODEL_ZUF_SLOPE_OFFSET_POWER_CONFING_H_

// Slope, offset and power per channel (written under "cdl"; the class name
// keeps its stored spelling). A record: its setters only store.

#include <memory>

#include "template/model/zuf_record_makers.h"
#include "template/model/zuf_serializable.h"
#include "template/model/zuf_vec3.h"

#define ZUF_SLOPE_OFFSET_POWER_CONFING_PROPERTIES(P)                           \
    P(std::shared_ptr<ZUFVec3>, slope, Slope, ZUFVec3Make(1.0f, 1.0f, 1.0f))   \
    P(std::shared_ptr<ZUFVec3>, offset, Offset, ZUFVec3Make(0.0f, 0.0f, 0.0f)) \
    P(std::shared_ptr<ZUFVec3>, power, Power, ZUFVec3Make(1.0f, 1.0f, 1.0f))

class ZUFSlopeOffsetPowerConfing : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SLOPE_OFFSET_POWER_CONFING_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SLOPE_OFFSET_POWER_CONFING_H_
