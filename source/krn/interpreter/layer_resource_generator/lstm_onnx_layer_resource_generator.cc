#include <memory>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// The ONNX LSTM takes its weights as inputs 1 to 3: random constants of each
// input's dims and float or half type, unless the network already has them.
class LSTMONNXLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource**, std::vector<Blob*>&) override { return Status(); }
    Status ConvertResourceHalfToFloat(LayerResource*, LayerResource**) override { return Status(); }

    Status GenConstantResource(LayerParam* param, LayerResource**, std::vector<Blob*>& inputs,
                               ConstantResource* constants) override;
};

Status LSTMONNXLayerResourceGenerator::GenConstantResource(LayerParam* param, LayerResource**,
                                                           std::vector<Blob*>& inputs, ConstantResource* constants) {
    if (!dynamic_cast<LSTMONNXLayerParam*>(param)) {
        return ParamIsNil();
    }
    if (inputs.size() < 4 || !constants) {
        return Status(KRNERR_PARAM_ERR, "LSTMONNX layer resource generator needs four inputs");
    }
    // All buffers are made before any is stored, so a failure adds nothing.
    ConstantResource made;
    for (size_t i = 1; i < 4; ++i) {
        if (!inputs[i]) {
            continue;
        }
        const BlobDesc& desc = inputs[i]->GetBlobDesc();
        if (constants->count(desc.name) > 0 || made.count(desc.name) > 0) {
            continue;
        }
        if (desc.data_type != DATA_TYPE_FLOAT && desc.data_type != DATA_TYPE_HALF) {
            continue;
        }
        int64_t count = 1;
        for (int dim : desc.dims) {
            RETURN_ON_NEQ(MultiplyCount(count, dim), KRN_OK);
        }
        auto buffer = std::make_shared<RawBuffer>();
        RETURN_ON_NEQ(RandomBuffer(count, desc.data_type, 1, *buffer), KRN_OK);
        buffer->SetBufferDims(desc.dims);
        made[desc.name] = buffer;
    }
    constants->insert(made.begin(), made.end());
    return Status();
}

REGISTER_LAYER_CONSTANT_RESOURCE(LSTMONNXLayerResourceGenerator, LAYER_LSTMONNX);

}  // namespace krni
