#ifndef TEMPLATE_MODEL_ZUF_DEFAULT_BOUNDS_TRACKER_H_
#define TEMPLATE_MODEL_ZUF_DEFAULT_BOUNDS_TRACKER_H_

// Bounds moving from a start to an end position and size over a time range,
// with a zoom; the geometry of ZUFBoundsTracker as a plain record.

#include <memory>

#include "template/model/zuf_serializable.h"
#include "template/model/zuf_size.h"
#include "template/model/zuf_time_range.h"
#include "template/model/zuf_vec3.h"

#define ZUF_DEFAULT_BOUNDS_TRACKER_PROPERTIES(P)                                           \
    P(float, zoom, Zoom, 1.0f)                                                             \
    P(std::shared_ptr<ZUFVec3>, startPosition, StartPosition, std::make_shared<ZUFVec3>()) \
    P(std::shared_ptr<ZUFVec3>, endPosition, EndPosition, std::make_shared<ZUFVec3>())     \
    P(std::shared_ptr<ZUFSize>, startSize, StartSize, std::make_shared<ZUFSize>())         \
    P(std::shared_ptr<ZUFSize>, endSize, EndSize, std::make_shared<ZUFSize>())             \
    P(std::shared_ptr<ZUFTimeRange>, timeRange, TimeRange, std::make_shared<ZUFTimeRange>())

class ZUFDefaultBoundsTracker : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_DEFAULT_BOUNDS_TRACKER_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_DEFAULT_BOUNDS_TRACKER_H_
