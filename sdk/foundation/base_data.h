#ifndef SDK_FOUNDATION_BASE_DATA_H_
#define SDK_FOUNDATION_BASE_DATA_H_

#include <cstdint>

namespace vqailib {

// Record tags: four characters read as a big-endian int.
constexpr int32_t kImageDataTag = 0x696D6730;    // 'img0'
constexpr int32_t kFeatureDataTag = 0x66656173;  // 'feas'

// Polymorphic root of the SDK's data records. Hosts pass records through
// untyped maps; the tag says what a record is before any cast.
class BaseData {
public:
    explicit BaseData(int32_t tag = 0) : cls_type_(tag) {}
    BaseData(const BaseData&) = default;
    BaseData(BaseData&&) = default;
    BaseData& operator=(const BaseData&) = default;
    BaseData& operator=(BaseData&&) = default;
    virtual ~BaseData() = default;

    int32_t cls_type_;
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_BASE_DATA_H_
