#ifndef KRN_DEVICE_CPU_ACC_CPU_SCALED_CONV_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SCALED_CONV_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Base of the 1-D and 3-D convolutions, whose int8 forms need only the
// requantisation and addend scales.
class CpuScaledConvLayerAcc : public CpuLayerAcc {
public:
    ~CpuScaledConvLayerAcc() override;

    // Works on a float copy of half-stored weights (a half filter would
    // otherwise be read as floats past its end); outside constant folding an
    // int8 output gets its scales once. 0x1000 "Error: param is nil" without
    // the records or the weight scales.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    explicit CpuScaledConvLayerAcc(LayerType type);

    // Weight scale / output scale and addend scale / output scale per output channel.
    RawBuffer scale_buffer_;
    RawBuffer add_scale_buffer_;

private:
    LayerType type_;
    std::shared_ptr<LayerResource> float_resource_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SCALED_CONV_LAYER_ACC_H_
