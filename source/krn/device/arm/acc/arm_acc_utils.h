#ifndef KRN_DEVICE_ARM_ACC_ARM_ACC_UTILS_H_
#define KRN_DEVICE_ARM_ACC_ARM_ACC_UTILS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "krn/core/blob.h"
#include "krn/core/status.h"
#include "krn/utils/raw_buffer.h"
#include "krn/device/arm/arm_context.h"

namespace krni {

// At least `bytes` bytes (one at the least) of the context's workspace slot in
// *data, contents unspecified. Buffers alive at the same time take distinct
// slots and are all fetched before the first is used: growing a slot moves
// it. 0x6000 "arm workspace allocation failed" without a context or memory.
Status ArmAccWorkspace(ArmContext* context, size_t bytes, int slot, void** data);

// What the packed device lacks, refused when the instance is made or
// reshaped: 0x3000 "ARM <kind>: layer <layer> <what>, which no packed kernel
// does", logged.
Status ArmKernelRefusal(const char* kind, const std::string& layer, const std::string& what);

// Bytes of the blob's memory as the ARM device sizes it, pad lanes included;
// negative for a negative dim.
int64_t ArmBlobBytes(Blob* blob);

// The quantisation scales of an int8 blob and their number; null and 0 for a
// blob without a scale resource.
const float* ArmInt8Scales(Blob* blob, int* count);

// ArmKernelRefusal of the kind when the int8 weights' zero points (one for
// every output channel, or one per channel: the first `channels` are read)
// are not all 0, which the packed int8 kernels take as 0; OK otherwise.
Status ArmWeightZeroPointRefusal(const char* kind, const std::string& layer, const RawBuffer& zero_points,
                                 int channels);

// A packed blob's extents: dims[0], dims[1] and the product of the rest, a
// missing dim read as 1; channel blocks of four.
struct ArmPackedShape {
    long batch;
    long channels;
    long blocks;
    long plane;

    explicit ArmPackedShape(const DimsVector& dims);
    // Floats of the packed blob, pad lanes included.
    long count() const { return batch * blocks * plane * 4; }
    bool operator==(const ArmPackedShape& o) const {
        return batch == o.batch && channels == o.channels && plane == o.plane;
    }
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_ACC_UTILS_H_
