#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_GROUP_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_GROUP_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

struct ConvLayerParam;
struct IntScaleResource;

// A grouped convolution that is not depthwise, run as `group` ordinary
// convolutions, each chosen by ArmConvLayerAccFactory for its own shape. The
// group blobs are views into the layer's input and output; a group whose
// channels are not whole blocks of 4 is regrouped through per-forward scratch.
// ArmConvLayerAcc checks the record (group divides both channel counts, the
// filter fits) before creating this class.
class ArmConvLayerGroup : public ArmLayerAcc {
public:
    ~ArmConvLayerGroup() override;

    // 0x1000 "Error: param is nil" for a wrong-typed record or resource, or
    // when a group has no implementation (half data); the base Init's and the
    // first failing sub-convolution's status unchanged. A second Init with the
    // same group count keeps the sub-convolutions and refreshes their record.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Copies the layer's record again (the pads it derived for the new size)
    // into the groups' record, re-derives the group blobs and reshapes every
    // group; 0x3000 "Error: group conv impl is nil" before a successful Init.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    const std::vector<std::shared_ptr<ArmLayerAcc>>& sub_convolutions() const { return conv_acc_impls_; }

protected:
    // Each batch item, each group in order; 0x3000 "conv_acc_impl_ is nil"
    // before Init, 0x6000 when scratch cannot be had.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // group_conv_param_ from the layer's record (ArmConvDeriveRecord).
    Status SetGroupParam();
    Status SplitResource(std::vector<std::shared_ptr<LayerResource>>& resources);
    Status SetSplitBlobDesc(Blob* blob, std::vector<std::shared_ptr<Blob>>& blobs);
    Status SetSplitBlobScale(Blob* blob, std::vector<std::shared_ptr<Blob>>& blobs);
    // Regroups one batch item: channel group g moves to block-aligned offset
    // g * Rup(ICg) * plane (int8: per-pixel byte runs).
    void TransformInput(char* packed, char* plain, const char* src, long icg, long plane, long packed_group,
                        const DimsVector& dims, DataType data_type);
    void TransformOutput(const char* packed, char* plain, char* dst, long ocg, long plane, long packed_group,
                         const DimsVector& dims, DataType data_type);

    std::vector<std::shared_ptr<ArmLayerAcc>> conv_acc_impls_;
    std::vector<std::shared_ptr<Blob>> group_inputs_;
    std::vector<std::shared_ptr<Blob>> group_outputs_;
    // {group input g} and {group output g}, built once so a forward makes no list.
    std::vector<std::vector<Blob*>> group_input_lists_;
    std::vector<std::vector<Blob*>> group_output_lists_;
    // The layer's record with output_channel / group and group 1, rewritten
    // at every Init and Reshape; the sub-convolutions hold its address.
    std::shared_ptr<ConvLayerParam> group_conv_param_;
    std::vector<std::shared_ptr<IntScaleResource>> group_scale_res_;
    // Kept for the layer's life: an int8 sub-convolution may read its
    // resource again on Reshape.
    std::vector<std::shared_ptr<LayerResource>> group_resources_;
    int group_ = 1;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_GROUP_H_
