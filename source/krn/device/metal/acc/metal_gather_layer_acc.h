#ifndef KRN_DEVICE_METAL_ACC_METAL_GATHER_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_GATHER_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Gather (layer type 104) of plain (NCHW) half data along the
// GatherLayerParam's axis through "gather_common_nchw": data at index 0 (input
// 0, or the resource's data uploaded once as halves), int32 indices at 1 (the
// last input, or the resource's indices uploaded once), output 0 at 2,
// MetalGatherParams at 3, on the grid (inner size, index count, outer size).
// A negative index counts from the end of the axis; the kernel fails its
// command buffer ("invalid slice_index") for one still outside it.
class MetalGatherLayerAcc : public MetalLayerAcc {
public:
    ~MetalGatherLayerAcc() override;

    // {NCHW} whatever is asked.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

protected:
    // 0x4000 "Error: layer param is nil" without a GatherLayerParam; 0x4000
    // "Gather resource is invalid" for a flag without a GatherLayerResource,
    // constant data other than float or half or shorter than its dims, or
    // constant indices shorter than their dims; 0x1000 "Gather axis is
    // invalid" for an axis outside the data dims; 0x4000 "MetalGatherLayerAcc
    // invalid slice_index" for a constant index outside the axis (after a
    // negative one has the extent added); 0x4000 "Convert Data in
    // LayerRerouece from float to half failed!". The constant buffers are
    // made once, the record and grid on every call.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // The four bindings above; 0x4000 "Error: layer param is nil" without the param.
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The data input (when not constant) and output 0 become half, the
    // indices input (when not constant) int32. 0x1000 "MetalGatherLayerAcc
    // has too few inputs" when the inputs cannot hold the operands the
    // resource does not.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Constant data is uploaded plain, as the kernel reads it.
    Status ConfigBuffer2MetalBlobDesc(BlobDesc& desc) override;

private:
    std::shared_ptr<MTLBuffer> data_buffer_;
    std::shared_ptr<MTLBuffer> indices_buffer_;
    MTLSize grid_ = MTLSizeMake(0, 0, 0);
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_GATHER_LAYER_ACC_H_
