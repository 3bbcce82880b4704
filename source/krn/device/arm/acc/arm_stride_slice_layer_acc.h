#ifndef KRN_DEVICE_ARM_ACC_ARM_STRIDE_SLICE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_STRIDE_SLICE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// Strided slices of packed float and int32 data (NC4HW4, rank 1 to 8,
// output of the input's rank) read in place through the packed geometry, as
// the layers' shape steps read the records (StrideSliceWalk,
// StrideSliceV2Walk): out[k] elements along axis k from the walk's begin by
// its stride (negative: down). Whole channel blocks move together when the
// slice keeps them whole; output pad lanes are not written except by
// whole-block copies (the base Forward sets them to 0). Other element types,
// ranks, or an output of another rank are refused by Reshape (and DoForward)
// with 0x3000 "ARM <StridedSlice|StridedSliceV2>: layer <name> slices ...,
// which no packed kernel does".

// LAYER_STRIDED_SLICE. 0x4000 "Error: StrideSliceLayerParam is nil"; 0x4000
// "Error: StrideSliceLayerParam not support!" for records the walk refuses.
class ArmStrideSliceLayerAcc : public ArmLayerAcc {
public:
    ~ArmStrideSliceLayerAcc() override;

    // What the packed kernel cannot slice (above) is refused when the
    // instance is made or reshaped.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// LAYER_STRIDED_SLICE_V2: the walk's failure is returned. 0x4000 "Error:
// StrideSliceV2LayerParam is nil".
class ArmStrideSliceV2LayerAcc : public ArmLayerAcc {
public:
    ~ArmStrideSliceV2LayerAcc() override;

    // What the packed kernel cannot slice (above) is refused when the
    // instance is made or reshaped.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_STRIDE_SLICE_LAYER_ACC_H_
