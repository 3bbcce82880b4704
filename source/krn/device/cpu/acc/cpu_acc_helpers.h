#ifndef KRN_DEVICE_CPU_ACC_CPU_ACC_HELPERS_H_
#define KRN_DEVICE_CPU_ACC_CPU_ACC_HELPERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct LayerResource;

// Steps the CPU accelerations share.

// A float copy of the layer's resource (half-stored weights converted) made
// by the type's resource generator, owned by `holder` on success.
Status ConvertToFloatResource(LayerType type, LayerResource* resource, std::shared_ptr<LayerResource>* holder);

// Whole floats a weight buffer holds.
int FloatCount(const RawBuffer& buffer);

// Input 0 and output 0 exist, are float, and hold the same number of elements.
bool FloatInOut(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

// What the CPU device lacks, refused when the instance is made or reshaped:
// 0x1000 "CPU <kind>: layer <layer> <what>, which the CPU device does not",
// logged. (Outside a normal run an acceleration only learns shapes for
// another device, which computes the layer: there it refuses nothing.)
Status CpuDeviceRefusal(const char* kind, const std::string& layer, const std::string& what);

// Logs and returns 0x4000 "Error: <name> layer acc dont support datatype".
Status UnsupportedDataType(const char* name, const std::vector<Blob*>& outputs);

// 0x1000 when dims has rank below 2 or a weight list holds fewer than
// `needed` values; OK otherwise.
Status CheckChannelWeights(const char* name, const DimsVector& dims, int weights, int needed);

// Truncation toward zero with a defined result for every float: NaN gives 0,
// values beyond int32 its bounds (converting them is undefined).
int32_t TruncateToInt(float x);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_ACC_HELPERS_H_
