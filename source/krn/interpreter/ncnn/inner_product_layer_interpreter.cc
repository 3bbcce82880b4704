#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 output count, 1 bias flag, 2 weight element count. Weights: one
// flagged array of that count, then, with a bias, one float per output.
class InnerProductLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new InnerProductLayerParam();
        *param = p;
        p->num_output = GetInt(param_dict, 0, 0);
        p->has_bias = GetInt(param_dict, 1, 0);
        p->reserved_flag = 0;
        p->axis = 1;
        p->weight_data_size = GetInt(param_dict, 2, 0);
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        auto* r = new InnerProductLayerResource();
        *resource = r;
        auto* p = LayerParamOf<InnerProductLayerParam>(info);
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "layer param is nil: InnerProductLayerParam");
        }
        RETURN_ON_NEQ(deserializer.ReadWeightsWithFlag(r->weight_handle, p->weight_data_size), KRN_OK);
        if (p->has_bias != 0) {
            RETURN_ON_NEQ(deserializer.ReadFloats(r->bias_handle, p->num_output), KRN_OK);
        }
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(InnerProductLayerInterpreter, InnerProduct);

}  // namespace ncnn
}  // namespace krni
