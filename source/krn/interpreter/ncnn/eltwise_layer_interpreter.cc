#include <map>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 op (0 product, 1 sum, 2 maximum), 1 coefficients (float array).
// The record keeps its defaults. No weights.
class EltwiseLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The table is built by the registrar that creates this coder.
    EltwiseLayerInterpreter() : op_types_{{0, LAYER_MUL}, {1, LAYER_ADD}, {2, LAYER_MAXIMUM}} {}

    Status InterpretProto(std::string, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        *param = new MultidirBroadcastLayerParam();
        const int op_type = GetInt(param_dict, 0, 0);
        const bool has_coefficients = !GetFloatList(param_dict, 1).empty();
        auto found = op_types_.find(op_type);
        if (found == op_types_.end()) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn eltwise got invalid op_type");
        }
        type = found->second;
        // The engine's binary layers take no operand weights; coefficients are
        // refused even when all of them are 1.
        if (has_coefficients) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn eltwise layer with coefs is not supported now.");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, LayerType> op_types_;
};

REGISTER_NCNN_LAYER_INTERPRETER(EltwiseLayerInterpreter, Eltwise);

}  // namespace ncnn
}  // namespace krni
