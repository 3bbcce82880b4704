#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 output count, 1 bias flag, 2 weight element count, 8 int8
// scales (refused), 9 and 10 a fused activation (the reader adds its layer).
// Weights: one flagged array of that count, then, with a bias, one float per
// output.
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
        // int8 layers carry scale arrays after the weights that nothing here
        // reads: every later layer's weights would be misread.
        if (GetInt(param_dict, 8, 0) != 0) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn inner product int8 is not supported now");
        }
        // The input length is known at shape time, where the layer checks the
        // exact count; a count no input length fits is refused here.
        if (!WeightCountFitsSomeInput(p->weight_data_size, p->num_output)) {
            LOGE("ncnn %s: weight count %lld does not fit %d outputs\n", type_name.c_str(),
                 static_cast<long long>(p->weight_data_size), p->num_output);
            return Status(KRNERR_PARAM_ERR, "ncnn inner product weight count does not fit its outputs");
        }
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
