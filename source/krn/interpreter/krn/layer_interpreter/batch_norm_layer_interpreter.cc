#include <cmath>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"

namespace krni {

// Ready scales and biases: a scale record, then a bias record that may be
// empty. No parameter tokens.
class BatchNormLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new BatchNormLayerResource();
        *resource = r;
        deserializer.GetRaw(r->scale_handle);
        deserializer.GetRaw(r->bias_handle);
        return FillMissingBias(r->scale_handle, r->bias_handle);
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<BatchNormLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        serializer.PutRaw(r->scale_handle);
        serializer.PutRaw(r->bias_handle);
        return Status();
    }
};

// Running statistics, folded into scale and bias while reading: a string and
// an int (both unused), then mean, variance and moving-average factor records.
class BatchNormExLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override;

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    // The statistics are gone once folded, so such a layer cannot be written
    // back in its own form; refusing keeps the packer from writing a model
    // that would not read again.
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override {
        return RefuseSave("invalid layer res to save");
    }
};

Status BatchNormExLayerInterpreter::InterpretResource(Deserializer& deserializer, LayerResource** resource) {
    auto* r = new BatchNormLayerResource();
    *resource = r;
    deserializer.GetString();
    deserializer.GetInt();
    RawBuffer mean;
    RawBuffer variance;
    RawBuffer factor;
    deserializer.GetRaw(mean);
    deserializer.GetRaw(variance);
    deserializer.GetRaw(factor);

    const int count = mean.GetDataCount();
    const bool all_float = mean.GetDataType() == DATA_TYPE_FLOAT && variance.GetDataType() == DATA_TYPE_FLOAT &&
                           factor.GetDataType() == DATA_TYPE_FLOAT;
    if (!all_float || variance.GetDataCount() < count || factor.GetDataCount() < 1 || factor.data<float>()[0] == 0) {
        LOGE("batch norm statistics are not float, short, or have a zero factor\n");
        return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
    }

    // y = (x - mean / f) / sqrt(variance / f + 1e-5) = x * scale + bias.
    const float f = factor.data<float>()[0];
    float* means = mean.data<float>();
    float* variances = variance.data<float>();
    for (int i = 0; i < count; ++i) {
        const float scale = 1.0f / std::sqrt(variances[i] / f + 1e-5f);
        variances[i] = scale;
        means[i] = -means[i] * scale / f;
    }
    r->scale_handle = variance;
    r->bias_handle = mean;
    return Status();
}

REGISTER_LAYER_INTERPRETER(BatchNormLayerInterpreter, LAYER_BATCH_NORM);
REGISTER_LAYER_INTERPRETER(BatchNormExLayerInterpreter, LAYER_BATCH_NORM_EX);

}  // namespace krni
