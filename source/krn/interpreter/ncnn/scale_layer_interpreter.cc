/*
 * Reads an ncnn Scale layer in two steps. The line gives a count and a bias flag, kept in a
 * ScaleLayerParam; the weight step fetches that record from the layer info and uses both to decide
 * how many floats to take from the stream. The weights land in a BatchNormLayerResource, whose
 * scale and bias handles fit this layer as well.
 */
#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/scale_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 scale count (-233: the scales come from a second input), 1 bias.
// Weights: the scales, then as many biases.
class ScaleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ScaleLayerParam();
        *param = p;
        p->bias_term = GetInt(param_dict, 1, 0);
        // The -233 marker is stored unchanged and accepted here; the weight step is where such a
        // layer is refused.
        p->weight_data_size = GetInt(param_dict, 0, 0);
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        auto* r = new BatchNormLayerResource();
        *resource = r;
        auto* p = LayerParamOf<ScaleLayerParam>(info);
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "Scale Layer Param is nil: ScaleLayerParam");
        }
        // Must come before the reads: a negative count would also be refused by ReadFloats, but as
        // a truncated file and with the stream put into a failed state.
        if (p->weight_data_size == -233) {
            return Status(KRNERR_PARAM_ERR, "Scale Layer Param is invalid: ScaleLayerParam");
        }
        r->name = p->name;
        // Scales precede biases in the file, so the order is fixed. With 0=3 1=1 this takes 12
        // bytes and the bias read the next 12; a failure here skips the biases.
        RETURN_ON_NEQ(deserializer.ReadFloats(r->scale_handle, p->weight_data_size), KRN_OK);
        if (p->bias_term != 0) {
            RETURN_ON_NEQ(deserializer.ReadFloats(r->bias_handle, p->weight_data_size), KRN_OK);
        }
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ScaleLayerInterpreter, Scale);

}  // namespace ncnn
}  // namespace krni
