#ifndef KRN_DEVICE_CPU_ACC_CPU_DECONV_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_DECONV_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

struct ConvLayerParam;
struct ConvLayerResource;

// 2-D transposed convolution on NCHW float or bfloat16 data. Weights are
// [input channel][output channels of the group][kh][kw]. Each output element
// is gathered once from the taps that reach it, so nothing is zero-filled or
// scattered.
class CpuDeconvLayerAcc : public CpuLayerAcc {
public:
    ~CpuDeconvLayerAcc() override;

    // Float, which Forward computes (bfloat16 never reaches the CPU device as
    // data): the layer refuses others (quantised int8) when the instance is
    // made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }

    // Works on a float copy of half-stored weights. 0x1000 "CpuDeconvLayerAcc
    // dont support DATA_TYPE_INT8" for an int8 output.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // CheckConvShapes with the deconvolution weight layout.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x3000 "data type not support in deconv" unless input and output are
    // both float or both bfloat16.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    template <typename T>
    Status Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    std::shared_ptr<LayerResource> float_resource_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_DECONV_LAYER_ACC_H_
