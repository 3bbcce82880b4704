#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_COMMON_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_COMMON_H_

#include <cstddef>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct ConvLayerParam;

// Direct float and bfloat16 convolution over NC4HW4 blobs, any kernel,
// stride, dilation, pads and group count. Float layers of one group copy the
// input once into a zero-bordered plane in the context's workspace and run
// the panel product (GemmFloatPanels, weights packed into panels in Init)
// over each output row, one input row per block and tap, with bias, ReLU and
// ReLU6 applied as it stores. Other layers: tiles of up to 8 output columns
// of one row read a zero-filled window of the input rows they need. Base of
// the specialised float classes, which inherit its Init sequence, bias
// buffer, post function and PostExec and bring their own weight layout and
// execution. Weights and bias stay float for bfloat16
// activations.
class ArmConvLayerCommon : public ArmLayerAcc {
public:
    // Bias and activation over `area` positions of `oc4` blocks of T.
    typedef void (*PostFunc)(void* dst, const float* bias, long area, long oc4);

    ~ArmConvLayerCommon() override;

    // Base Init, then allocateBufferWeight and allocateBufferBias through
    // their slots (each builds only when its buffer is still empty), points
    // the kernel param's weights and bias at them and picks the post function
    // from the input's data type and the fused activation. 0x1000 "Error:
    // param is nil" for a param that is not a ConvLayerParam.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

    // Always true: the class of last resort.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // Float or bfloat16 input; any other data type gives 0x3000 with an empty
    // message and leaves the output untouched, a bfloat16 input after float
    // panels were packed 0x3000 "convolution weights packed for another data
    // type".
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // GOIHW16 tiles of the float filter, zero for padding channels, plus 64
    // spare bytes; for a float input of one group, their panels
    // (PackGemmPanels, rows = ic4*kh*kw) instead. 0x1000 "Error: param is
    // nil" without a conv param and resource.
    virtual Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // up4(OC) floats: the first OC values of the bias (a half bias widened)
    // when the layer has one, zero elsewhere.
    virtual Status allocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Start of every weight packer: 0x1000 "Error: param is nil" without conv
    // records; OK with *filter left null when buffer_weight_ already holds
    // weights (a second Init never repacks); else the layer's shape and its
    // float filter of OC * IC/group * kh * kw values (ArmConvFloatFilter).
    Status FilterToPack(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, ArmConvShape* shape,
                        const float** filter);

    // post_func_ over every batch item of the first output; nothing without one.
    template <typename T>
    void PostExec(const std::vector<Blob*>& outputs);
    // After a float kernel that added the bias and left Swish out: Swish
    // over `blocks` blocks of `area` positions at out; nothing for another
    // activation.
    void SwishAfterBias(float* out, long area, long blocks);

    // `bytes` of the context's shared workspace (slot 0) into *out; 0x6000
    // "arm workspace allocation failed" when there is none. A larger request
    // invalidates every pointer obtained before.
    Status SharedWorkspace(size_t bytes, void** out);

    // The param as a conv param, or null.
    ConvLayerParam* conv_param() const;

    RawBuffer buffer_weight_;
    RawBuffer buffer_bias_;
    PostFunc post_func_ = nullptr;
    // buffer_weight_ holds GemmFloatPanels' panels rather than GOIHW16 tiles.
    bool panels_ = false;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status ExecPanels(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_COMMON_H_
