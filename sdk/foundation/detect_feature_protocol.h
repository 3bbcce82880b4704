#ifndef SDK_FOUNDATION_DETECT_FEATURE_PROTOCOL_H_
#define SDK_FOUNDATION_DETECT_FEATURE_PROTOCOL_H_

#include <cstddef>

#include "sdk/foundation/base_data.h"
#include "sdk/foundation/device_orientation.h"
#include "sdk/foundation/vqai_types.h"

namespace vqailib {

// Read interface over detection results, so that a consumer walks the items
// of any detector without knowing its record types. A single item answers for
// itself whatever the index; a container answers for its item at the index
// and gives null, a zero rectangle or 0 for an index outside [0, count).
class DetectFeatureProtocol : public BaseData {
public:
    typedef float Point2f[2];

    explicit DetectFeatureProtocol(int32_t tag = kFeatureDataTag) : BaseData(tag) {}
    ~DetectFeatureProtocol() override;

    // 1 for an item, the number of items for a container.
    virtual size_t GetFeatureCount() const = 0;
    // The item's track identity; -1 for a container.
    virtual int GetTraceId() const = 0;
    virtual const DetectFeatureProtocol* GetFeatureAtIndex(int index) const = 0;
    // Width and height of the image the coordinates refer to.
    virtual VQAIPoint2f GetImageSize(int index) const = 0;
    // The item's box.
    virtual VQAIRect4f GetFrame(int index) const = 0;
    virtual size_t GetPointsCount(int index) const = 0;
    // Key points as four floats each, GetPointsCount of them; null when none.
    virtual const VQAIPoint4f* GetPoint4fList(int index) const = 0;
    // Key points as float pairs, GetPointsCount of them; null when the record
    // keeps none in that form.
    virtual const Point2f* GetPoint2fList(int index) const = 0;
    // Orientation the coordinates are given in.
    virtual DeviceOrientation GetOrientation() const = 0;

protected:
    DetectFeatureProtocol(const DetectFeatureProtocol&) = default;
    DetectFeatureProtocol(DetectFeatureProtocol&&) = default;
    DetectFeatureProtocol& operator=(const DetectFeatureProtocol&) = default;
    DetectFeatureProtocol& operator=(DetectFeatureProtocol&&) = default;
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DETECT_FEATURE_PROTOCOL_H_
