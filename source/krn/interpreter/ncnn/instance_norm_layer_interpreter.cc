#include <climits>
#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

namespace {

// `count` copies of `value`.
RawBuffer FilledFloats(int count, float value) {
    RawBuffer buffer(count * static_cast<int>(sizeof(float)));
    buffer.SetDataType(DATA_TYPE_FLOAT);
    for (int i = 0; i < count; ++i) {
        buffer.data<float>()[i] = value;
    }
    return buffer;
}

}  // namespace

// ncnn ids: 0 channels, 1 epsilon, 2 affine (default 1). Weights, only when
// affine: gamma and beta, one float per channel each.
class InstanceNormLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new InstanceNormLayerParam();
        *param = p;
        p->channels = GetInt(param_dict, 0, 0);
        p->eps = GetFloat(param_dict, 1, 0.00001f);
        // The element count of each stored array: none without affine.
        p->weight_data_size = GetInt(param_dict, 2, 1) != 0 ? p->channels : 0;
        // One scale and bias per channel: no blob has fewer than one; the
        // layer checks the count against its input at shape time.
        if (p->channels < 1) {
            LOGE("ncnn %s: channel count %d is not positive\n", type_name.c_str(), p->channels);
            return Status(KRNERR_PARAM_ERR, "ncnn instance norm needs a positive channel count (id 0)");
        }
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        auto* r = new InstanceNormLayerResource();
        *resource = r;
        auto* p = LayerParamOf<InstanceNormLayerParam>(info);
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "layer param is nil: InstanceNormLayerParam");
        }
        if (p->weight_data_size != 0) {
            RETURN_ON_NEQ(deserializer.ReadFloats(r->scale_handle, p->weight_data_size), KRN_OK);
            return deserializer.ReadFloats(r->bias_handle, p->weight_data_size);
        }
        // The layer always scales: a plain normalisation is scale 1, bias 0.
        if (p->channels < 0 || p->channels > INT_MAX / static_cast<int>(sizeof(float))) {
            return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
        }
        r->scale_handle = FilledFloats(p->channels, 1.0f);
        r->bias_handle = FilledFloats(p->channels, 0.0f);
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(InstanceNormLayerInterpreter, InstanceNorm);

}  // namespace ncnn
}  // namespace krni
