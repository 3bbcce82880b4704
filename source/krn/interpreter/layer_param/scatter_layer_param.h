#ifndef KRN_INTERPRETER_LAYER_PARAM_SCATTER_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SCATTER_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct ScatterLayerParam : public LayerParam {
    // Axis the updates are written along.
    int axis = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ScatterLayerParam"); }
};

// Constant operands of Scatter and ScatterND. `indices` (int32) is used when
// the layer has fewer than three inputs, the updates then being input 1;
// `updates` travels with the model but the kernels take the updates from the inputs.
struct ScatterLayerResource : public LayerResource {
    RawBuffer indices;
    RawBuffer updates;
};

struct ScatterNDLayerResource : public LayerResource {
    RawBuffer indices;
    RawBuffer updates;
};

struct ScatterElementsLayerParam : public LayerParam {
    // Axis along which the indices address the data.
    int axis = 0;
    // 0: an update replaces the element it addresses; otherwise it is added.
    int op = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ScatterElementsLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SCATTER_LAYER_PARAM_H_
