#ifndef KRN_INTERPRETER_LAYER_PARAM_GATHER_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_GATHER_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Output dims: the data dims with the entry at `axis` replaced by all the indices dims.
struct GatherLayerParam : public LayerParam {
    // Negative: counted from the end; the layer normalises it in the acc's copy
    // of the record at every shape step.
    int axis = 0;
    // The data is the resource's `data`; otherwise input 0.
    bool data_in_resource = false;
    // The indices are the resource's `indices`; otherwise the last input.
    bool indices_in_resource = true;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "GatherLayerParam"); }
};

// Constant operands of a gather; each is used only when its flag is set.
struct GatherLayerResource : public LayerResource {
    RawBuffer data;
    RawBuffer indices;
};

struct GatherNDLayerParam : public LayerParam {
    // Count of batch dimensions; the reference kernel supports only 0.
    int batch_dims = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "GatherNDLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_GATHER_LAYER_PARAM_H_
