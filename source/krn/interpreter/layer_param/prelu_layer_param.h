#ifndef KRN_INTERPRETER_LAYER_PARAM_PRELU_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_PRELU_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct PReluLayerParam : public LayerParam {
    // 1 when one slope serves every channel.
    int channel_shared = 0;
    // Second flag of the layer line, carried and written back. The ncnn ReLU
    // coder passes the slope's float bit pattern through it to its weight
    // step, which clears it.
    int reserved_flag = 0;

    // Whether one slope serves every channel, given how many the weights
    // hold: when the record says so, or when there is a single one (the ncnn
    // reader leaves channel_shared 0 for a line without a slope count).
    bool SharesOneSlope(int slope_count) const { return channel_shared != 0 || slope_count == 1; }

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PReluLayerParam"); }
};

// Unlike other weight records this one keeps the name stored with it in the
// model (LayerResource::name) and writes it back.
struct PReluLayerResource : public LayerResource {
    // One slope per channel, or one shared slope.
    RawBuffer slope_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_PRELU_LAYER_PARAM_H_
