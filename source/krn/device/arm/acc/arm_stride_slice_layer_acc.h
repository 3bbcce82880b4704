#ifndef KRN_DEVICE_ARM_ACC_ARM_STRIDE_SLICE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_STRIDE_SLICE_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// Strided slices of packed float data (NC4HW4, rank 2 to 5, output of the
// input's rank) read in place through the packed geometry; whole channel
// blocks move together when the slice keeps them whole. A negative stride
// walks down from begin while the index is above end. An output extent below
// the slice's step count bounds the copy; output pad lanes are not written
// except by whole-block copies (the base Forward sets them to 0). Non-float
// output: 0x3000 "NO IMPLEMENT FOR int8/bfp16 StrideSlice, in todo list".

// LAYER_STRIDED_SLICE: begins, ends and strides per axis, innermost first;
// negative begins and ends count from the end, an end of 0 is the axis end,
// ends are clamped to the axis. 0x4000 "Error: StrideSliceLayerParam is nil";
// 0x4000 "Error: StrideSliceLayerParam not support!" for ranks, list lengths,
// strides below 1 or begins outside the axis.
class ArmStrideSliceLayerAcc : public ArmLayerAcc {
public:
    ~ArmStrideSliceLayerAcc() override;

    // The base's; then 0x3000 "ARM StridedSlice: layer <name> slices an input
    // of <n> dims, which no packed kernel does" outside ranks 2 to 5.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// LAYER_STRIDED_SLICE_V2: the listed axes (negative from the end, any order)
// normalised by DimsFunctionUtils::StrideSlice, whose failure is returned;
// the other axes are whole. 0x4000 "Error: StrideSliceV2LayerParam is nil",
// "Error: StrideSliceV2LayerParam not support!" for ranks.
class ArmStrideSliceV2LayerAcc : public ArmLayerAcc {
public:
    ~ArmStrideSliceV2LayerAcc() override;

    // As ArmStrideSliceLayerAcc::Reshape, as "ARM StridedSliceV2".
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_STRIDE_SLICE_LAYER_ACC_H_
