#ifndef KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_STRIDE_H_
#define KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_STRIDE_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct ConvLayerParam;

// One stride phase (phase_x, phase_y) of a strided deconvolution: a stride-1
// full convolution with every sx-th column and sy-th row of the kernel,
// rotated by 180 degrees, whose image holds the uncropped output pixels
// (j * sy + phase_y, k * sx + phase_x).
struct StrideConvUnit {
    int kernel_w = 1;
    int kernel_h = 1;
    int phase_x = 0;
    int phase_y = 0;
    std::shared_ptr<LayerParam> param;
    // Released once the phase convolution has packed its weights.
    std::shared_ptr<LayerResource> resource;
    std::shared_ptr<ArmLayerAcc> conv_acc_impl;
    // Shape from SetSplitBlobDesc, memory from SetSplitBlobHandle.
    std::shared_ptr<Blob> blob;
    // {blob}, built once so a forward makes no list.
    std::vector<Blob*> blobs;
};

// Deconvolution with group 1 and strides of at least 2, run as sx * sy
// ordinary stride-1 convolutions (each chosen by ArmConvLayerAccFactory) whose
// images are scattered into the output with the stride. Float and bfloat16.
// ArmDeconvLayerAcc checks the record before choosing this class.
class ArmDeconvLayerStride : public ArmLayerAcc {
public:
    ~ArmDeconvLayerStride() override;

    // Group 1, at least 64 input channels, both strides at least 2 and each
    // kernel size at least its stride, dilation 1, and an output that lies
    // within the uncropped result (the phases write every output pixel once).
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Builds the units, splits the weights and initialises one convolution
    // per unit. 0x1000 "Error: param is nil" for wrong-typed records or when
    // the factory has no implementation; 0x3000 "Error: stride conv not
    // support data type" for data other than float or bfloat16; 0x3000
    // "Error: stride conv resource not support data type" for a filter other
    // than float or bfloat16; a phase's Init failure unchanged.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Re-shapes every phase blob and phase convolution. 0x3000 "Error: group
    // conv impl is nil" without units; 0x1000 "Error: ConvLayerParam is
    // invalid" for an output the phases do not cover.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    const std::vector<StrideConvUnit>& units() const { return conv_units_; }

protected:
    // Phase images in one fresh buffer, each phase convolution in unit order,
    // then the scatter; the first failure is returned.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    Status CreateStrideConvUnit();
    Status SetSplitBlobDesc(Blob* blob);
    Status SplitResource();
    // Lays the phase images (N x phase_h x up4(OC) x phase_w of the phase
    // blobs' type) one after another in a zero-filled buffer and points each
    // unit blob at its place; 0x6000 when it cannot be had.
    Status SetSplitBlobHandle(RawBuffer& buffer);
    // Scatters every phase image into the output; 0x3000 "Error: stride conv
    // not support data type" for an output other than float or bfloat16.
    Status CopyOutputSplitBlob(Blob* blob);
    template <typename T>
    void ScatterPhases(Blob* blob);

    std::vector<StrideConvUnit> conv_units_;
    // Channel counts of Init, from the blobs (the layer checks tie them to the filter).
    long input_channels_ = 0;
    long output_channels_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_STRIDE_H_
