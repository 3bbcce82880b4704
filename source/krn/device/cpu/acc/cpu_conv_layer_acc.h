#ifndef KRN_DEVICE_CPU_ACC_CPU_CONV_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CONV_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_scaled_conv_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// 2-D convolution on NCHW data in float, bfloat16 and int8 (zero points, a
// fused ReLU6 limit and a fused residual add), through the reference kernels.
// Output 0's data type picks the kernel; input 0 must have the same type.
class CpuConvLayerAcc : public CpuScaledConvLayerAcc {
public:
    CpuConvLayerAcc();
    ~CpuConvLayerAcc() override;

    // Works on a float copy of half-stored weights. Outside constant folding,
    // an int8 output gets its requantisation scales, the zero-point
    // compensation and (fused addition) the addend's scales once, and the
    // ReLU6 limit at every Init. 0x1000 "Error: param is nil" without the
    // records or the weight scales of an int8 output.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Checks the geometry and weights against the blobs (CheckConvShapes) and
    // refuses unequal width and height dilations with 0x1000 "Error: conv
    // dilations of width and height differ": the kernel has one dilation.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x4000 "Error: ConvLayerParam or ConvLayerResource is empty" without the
    // records; 0x3000 "data type not support in conv" for other data types.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // Builds the int8 buffers that are still empty; the compensation only when
    // `compensation` is set.
    Status PrepareInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, bool compensation);
    Status BuildCompensation(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status BuildRelu6Max(Blob* output);
    Status ForwardInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    bool compensation_ready_ = false;
    // Int32 per output channel: the input-independent part of the zero-point term.
    RawBuffer zero_point_compensation_;
    // Int8 per output channel: 6.0 quantised with the output scale.
    RawBuffer relu6_max_buffer_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CONV_LAYER_ACC_H_
