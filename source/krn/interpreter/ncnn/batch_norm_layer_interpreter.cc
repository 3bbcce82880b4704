/*
 * Turns an ncnn batch norm layer into the engine's scale and bias pair. The proto step stores the
 * channel count and epsilon in the param record; the weight step gets that record back through the
 * layer info, so it has to run second. It then takes four arrays off the stream and collapses them
 * into two, leaving no mean or variance in the resource.
 */
#include <cmath>
#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 channels, 1 epsilon (0 when absent). Weights: slope, mean,
// variance and bias, one float per channel each, folded while reading into
// x * scale + bias.
class BatchNormLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new BatchNormLayerParam();
        *param = p;
        p->channels = GetInt(param_dict, 0, 0);
        p->eps = GetFloat(param_dict, 1, 0.0f);
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        // Handed out before the first return, so a missing param or a failed read still leaves the
        // object with the caller.
        auto* r = new BatchNormLayerResource();
        *resource = r;
        auto* p = LayerParamOf<BatchNormLayerParam>(info);
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "layer param is nil: BatchNormLayerParam");
        }
        // Zero channels succeeds without reading anything, and both handles stay as constructed.
        if (p->channels == 0) {
            return Status();
        }
        RawBuffer slope, mean, variance, bias;
        // The order of the reads tells the arrays apart; swapping two would mix up their values
        // without an error.
        RETURN_ON_NEQ(deserializer.ReadFloats(slope, p->channels), KRN_OK);
        RETURN_ON_NEQ(deserializer.ReadFloats(mean, p->channels), KRN_OK);
        RETURN_ON_NEQ(deserializer.ReadFloats(variance, p->channels), KRN_OK);
        RETURN_ON_NEQ(deserializer.ReadFloats(bias, p->channels), KRN_OK);

        RawBuffer scale_out(slope.GetBytesSize());
        RawBuffer bias_out(slope.GetBytesSize());
        scale_out.SetDataType(DATA_TYPE_FLOAT);
        bias_out.SetDataType(DATA_TYPE_FLOAT);
        for (int i = 0; i < p->channels; ++i) {
            const float s = std::sqrt(variance.data<float>()[i] + p->eps);
            scale_out.data<float>()[i] = slope.data<float>()[i] / s;
            // With slope 2, mean 3, variance 4, bias 1 and epsilon 0, s is 2, scale 1 and bias 1 -
            // 6 / 2 = -2. An input of 5 gives 3, as does 2 * (5 - 3) / 2 + 1.
            bias_out.data<float>()[i] = bias.data<float>()[i] - (slope.data<float>()[i] * mean.data<float>()[i]) / s;
        }
        r->scale_handle = scale_out;
        r->bias_handle = bias_out;
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(BatchNormLayerInterpreter, BatchNorm);

}  // namespace ncnn
}  // namespace krni
