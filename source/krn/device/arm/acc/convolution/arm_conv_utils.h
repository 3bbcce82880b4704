#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_UTILS_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_UTILS_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/device/arm/arm_util.h"

namespace krni {

struct ConvLayerParam;
struct ConvLayerResource;
struct LayerParam;
struct LayerResource;
class RawBuffer;

// Geometry of a 2-D convolution as the float classes read it: channel counts
// from the blobs (dims[1]), per-group counts and their blocks of 4, kernel,
// stride, dilation (width first) and the four pads. Trusts a record that
// ArmConvLayerAcc checked.
struct ArmConvShape {
    long ic = 0, oc = 0, group = 1, icg = 0, ocg = 0, icg4 = 0, ocg4 = 0;
    long kw = 1, kh = 1, sw = 1, sh = 1, dw = 1, dh = 1;
    long pl = 0, pr = 0, pt = 0, pb = 0;

    static ArmConvShape Of(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);
};

// dims[index] of the blob, 1 beyond its rank.
long ArmConvDim(Blob* blob, size_t index);

// The blob's data (base plus offset) as T.
template <typename T>
T* ArmConvData(Blob* blob) {
    return reinterpret_cast<T*>(GetBlobHandlePtr(blob->GetHandle()));
}

// Zeroes count elements of T (float or bfloat16).
template <typename T>
void ArmConvZero(T* data, size_t count) {
    std::memset(static_cast<void*>(data), 0, count * sizeof(T));
}

// run(static_cast<T*>(nullptr)) with T = float or bfp16_struct by the blob's
// data type; ArmDataTypeRefused for any other type.
template <typename F>
Status ArmConvByDataType(Blob* blob, F&& run) {
    const DataType data_type = blob->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT) {
        return run(static_cast<float*>(nullptr));
    }
    if (data_type == DATA_TYPE_BFP16) {
        return run(static_cast<bfp16_struct*>(nullptr));
    }
    return ArmDataTypeRefused("Convolution", data_type);
}

// 0x1000 "Error: param is nil", logged.
Status ArmConvParamNil();

// The record an inner convolution runs with, derived from the layer's: copies
// `layer` into *derived in place (made on first use; inner accelerations keep
// its address), then `adapt` rewrites the copy. Init and every Reshape call
// it: the layer's shape step derives fields such as SAME pads anew for each
// size, and a copy taken once would run every later size with the first
// size's pads. 0x1000 "Error: param is nil" when `layer` is not a
// ConvLayerParam.
Status ArmConvDeriveRecord(LayerParam* layer, std::shared_ptr<ConvLayerParam>* derived,
                           const std::function<void(ConvLayerParam&)>& adapt);

// The resource's filter as floats when it is float and holds at least
// `count` values. Another type: logs "Error: DataType %d not support" and
// gives 0x4000 "conv_res DataType is not supported"; too few values: 0x1000
// "Error: ConvLayerResource does not fit the layer".
Status ArmConvFloatFilter(ConvLayerResource* resource, int64_t count, const float** filter);

// When the resource's filter or bias is half: a float copy made by
// ConvertHalfResource for the layer type goes into *converted and *resource
// points at it (the implementation packs from it in Init); otherwise
// *converted is emptied. A failing conversion's status unchanged.
Status ArmConvWidenHalfResource(LayerType type, LayerResource** resource, std::shared_ptr<LayerResource>* converted);

// A zero-filled, 64-byte aligned float buffer of `floats` values and 64 spare
// bytes; 0x6000 "arm conv buffer allocation failed" when it cannot be made.
Status ArmConvZeroBuffer(int64_t floats, RawBuffer* buffer);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_UTILS_H_
