#ifndef KRN_DEVICE_METAL_ACC_METAL_STRIDE_SLICE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_STRIDE_SLICE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// OK when the param is a StrideSliceLayerParam; otherwise logs and answers
// 0x4000 "Error: StrideSliceLayerParam is nil". Nothing else is tested.
Status IsMetalStrideSliceLayerAccSupported(LayerParam* param, LayerResource* resource,
                                           const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

// Strided slices of NC4HW4 half blobs: output index i of every axis reads
// input index begin + i * stride. Up to four dims take "stride_slice_common"
// (MetalStrideSliceParams, begins and strides of N, C, H, W), five or six
// dims "stride_slice_common_dim6" (MetalStrideSliceDim6Params); the grid is
// (product of output dims 3.., output dim 2, output dim 0 * output slices).
// The begins and strides are the layers' walk (StrideSliceWalk,
// StrideSliceV2Walk); a record the walk refuses, or output dims other than
// the walk's, fails AllocateBufferParam with 0x4000 "Error:
// StrideSliceLayerParam is invalid".

// StridedSlice (layer type 57), up to four dims.
class MetalStrideSliceLayerAcc : public MetalLayerAcc {
public:
    ~MetalStrideSliceLayerAcc() override;

    // IsMetalStrideSliceLayerAccSupported, then the base's.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x4000 "Error: StrideSliceLayerParam is nil"; 0x4000 "Error:
    // StrideSliceLayerParam is invalid" for more than four dims and what the
    // walk refuses.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

// StridedSliceV2 (layer type 306), up to six dims.
class MetalStrideSliceV2LayerAcc : public MetalLayerAcc {
public:
    ~MetalStrideSliceV2LayerAcc() override;

protected:
    // 0x4000 "Error: StrideSliceLayerParamV2 is nil"; 0x4000 "Error:
    // StrideSliceLayerParamV2 not support different dim_size!" for an output
    // of another rank; 0x4000 "Error: StrideSliceLayerParamV2 not support
    // dim_size>6!"; the walk's failures unchanged; 0x4000 "Error:
    // StrideSliceLayerParam is invalid" for output dims other than the
    // walk's. The previous record stays on failure.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_STRIDE_SLICE_LAYER_ACC_H_
