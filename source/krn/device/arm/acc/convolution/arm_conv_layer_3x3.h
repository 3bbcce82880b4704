#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_3X3_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_3X3_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"

namespace krni {

// 3x3 stride-1 convolution by Winograd minimal filtering, F(2x2, 3x3) or
// F(4x4, 3x3) as a cost model picks once in Init. Twelve output tiles are
// transformed and multiplied together per tile position by the panel
// product (GemmFloatPanels; each position's weights packed into panels in
// Init). Float outputs get bias and ReLU/ReLU6 in the output transform,
// bfloat16 ones (and Swish) by the common post pass.
class ArmConvLayer3x3 : public ArmConvLayerCommon {
public:
    typedef void (*SrcTransformFunc)(const void* src, void* dst, int w_stride, int h_stride);
    typedef void (*DstTransformFunc)(const void* src, void* dst, int src_step, int dst_step, int rows,
                                     const float* bias, int activation);

    ~ArmConvLayer3x3() override;

    // The common Init (with this class's weights), then the transforms for
    // the input's data type and the unit; 0x3000 naming the data type for
    // another data type or a unit other than 2 and 4.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

    // Group 1, dilation (1, 1), stride (1, 1), a square kernel, a non-zero
    // SelectWinograd and, for a float input, at least 32 input or output
    // channels (fewer run faster on the common class).
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Output tile size worth using: 0 (none), 2 or 4. Needs a 3-wide kernel
    // and no "arm_fp32_gemm" flag; unit 2 must beat the direct convolution's
    // multiply count by 10 %, unit 4 must beat unit 2 by 10 % again;
    // "arm_fp32_winograd_unit2" turns 4 into 2 and never turns Winograd on.
    static int SelectWinograd(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                              const std::vector<Blob*>& outputs);

    // The output tile size fixed at the first Init (0 before).
    int dst_unit() const { return dst_unit_; }

protected:
    // Float or bfloat16; 0x3000 naming the data type otherwise.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Transformed weights, one oc4 x ic4 matrix of 4x4 tiles per tile
    // position. The unit is chosen here, once; an unusable unit logs
    // "Unsupport winograd dst unit" and leaves the weights zero.
    Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    int src_unit_ = 0;
    int dst_unit_ = 0;
    SrcTransformFunc src_transform_ = nullptr;
    DstTransformFunc dst_transform_ = nullptr;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_3X3_H_
