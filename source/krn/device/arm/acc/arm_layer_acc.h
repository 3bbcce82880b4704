#ifndef KRN_DEVICE_ARM_ACC_ARM_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/core/abstract_layer_acc.h"
#include "krn/device/arm/arm_context.h"
#include "krn/device/arm/arm_device.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Shapes of the first input and output as kernels use them (channels rounded
// up to the block widths; missing dims read as 1), and three slots an
// acceleration may point at its packed weights, scales and bias (owned by
// the acceleration, null unless it sets them).
struct ArmKernelParam {
    long input_channel_r4 = 0;
    long input_channel_r8 = 0;
    long input_height = 0;
    long input_width = 0;
    long output_channel_r4 = 0;
    long output_channel_r8 = 0;
    long output_height = 0;
    long output_width = 0;
    void* weights = nullptr;
    void* scales = nullptr;
    void* bias = nullptr;
};

// Base of every ARM acceleration: resolves blob formats by data type (float
// and bfloat16 NC4HW4, half NC8HW8, int8 NHWC4 at rank 4), keeps the kernel
// shapes, converts constant inputs once into the layout and type of the
// layer's data, and declares the data types the subclass's DoForward computes.
class ArmLayerAcc : public AbstractLayerAcc {
public:
    ~ArmLayerAcc() override;

    // Base Init (a format it refuses is not an error here: accelerations
    // registered for NCHW keep their NCHW blobs), keeps the records, makes a
    // new kernel param from the blobs, then loads every constant input.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Refreshes the kernel param's shapes; always OK.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // DoForward; after a successful one the padding lanes of every packed
    // output are zeroed (ClearPaddingLanes), unless KeepsPadLanesZero.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Points every constant input (all of them, or with only_flagged the ones
    // the flag map names) at an acc-owned blob in the layout and data type of
    // the last non-constant input; half buffers are widened first. With
    // only_flagged, the others are pointed back at the blobs they have. On
    // failure the acc's constant blobs stay as they were.
    Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool only_flagged) override;
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;
    // DataTypeSupported: the layer refuses the others when it is made.
    bool ComputesDataType(DataType data_type) override;

protected:
    // The computation; base: 0x3000 "DoForward not implement".
    virtual Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // The data types DoForward computes. Base: float, half, int8 and
    // bfloat16; the accelerations that move int32 values say so.
    virtual bool DataTypeSupported(DataType data_type);
    // True when DoForward leaves 0 in the pad lanes of the outputs whenever
    // the inputs hold 0 in theirs, so Forward need not clear them: a
    // dispatcher whose implementation's Forward cleared them, or a lane-local
    // kernel whose constants are 0 past the channels and whose function keeps
    // 0 (depthwise convolution, pooling, ReLU). Base: false.
    virtual bool KeepsPadLanesZero() const;
    // True: constants become plain host blobs instead of packed ARM blobs.
    virtual bool UseNaiveConstantBlobs();
    // Adjusts the descriptor of a new constant blob; base: unchanged, OK.
    virtual Status ConfigBuffer2ArmBlobDesc(BlobDesc& desc);
    // Fills blob from the buffer, first replacing it by a new ARM blob of
    // desc's type and format with the buffer's dims (ConfigBuffer2ArmBlobDesc
    // applied) when it is missing or has other dims. Float buffers only:
    // packed for float and bfloat16 (NC4HW4, narrowed) and half (NC8HW8,
    // converted) blobs, copied for NCHW; buffers of fewer than two dims are
    // copied byte for byte when the blob holds them, or value by value
    // narrowed into a bfloat16 blob.
    virtual Status RawBuffer2ArmBlob(RawBuffer* buffer, std::shared_ptr<Blob>& blob, BlobDesc& desc);

    // Borrowed from the layer and the network.
    LayerParam* param_ = nullptr;
    LayerResource* resource_ = nullptr;
    ArmContext* context_ = nullptr;
    std::shared_ptr<ArmKernelParam> kernel_param_;

private:
    void FillKernelParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_LAYER_ACC_H_
