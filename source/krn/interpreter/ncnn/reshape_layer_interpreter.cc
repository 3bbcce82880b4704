#include <memory>
#include <string>

#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

namespace {

// ncnn writes -233 for a dim it does not give; 0 is the same to the engine.
int GivenDim(const ParamDict& param_dict, int id) {
    const int value = GetInt(param_dict, id, 0);
    return value == -233 ? 0 : value;
}

}  // namespace

// ncnn ids: 0 w, 1 h, 2 c (innermost first), 3 permute first. The engine's
// shape is outermost first behind the batch dim, which 0 keeps: one dim
// [0, w, 1, 1], two dims (h rows of w) [0, h, w, 1], three [0, c, h, w];
// -1 stays an inferred dim. No weights.
class ReshapeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ReshapeLayerParam();
        *param = p;
        const int w = GivenDim(param_dict, 0);
        const int h = GivenDim(param_dict, 1);
        const int c = GivenDim(param_dict, 2);
        p->axis = 0;
        p->num_axes = 4;
        if (h == 0 && c == 0) {
            p->shape = {0, w, 1, 1};
        } else if (c != 0) {
            p->shape = {0, c, h, w};
        } else {
            p->shape = {0, h, w, 1};
        }
        if (GetInt(param_dict, 3, 0) != 0) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn reshape with permute is not supported now");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ReshapeLayerInterpreter, Reshape);

}  // namespace ncnn
}  // namespace krni
