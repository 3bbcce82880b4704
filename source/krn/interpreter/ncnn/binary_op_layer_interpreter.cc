#include <map>
#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 op, 1 with-scalar switch, 2 the scalar. The record keeps its
// defaults (a constant operand is the second one until a rewrite says
// otherwise). An op without an engine layer leaves the type 0, which the
// reader refuses. No weights.
class BinaryOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The table is built by the registrar that creates this coder; ncnn's
    // reverse subtract (7) and reverse divide (8) have no entry.
    BinaryOpLayerInterpreter()
        : op_types_{{0, LAYER_ADD},     {1, LAYER_SUB},     {2, LAYER_MUL},  {3, LAYER_DIV},
                    {4, LAYER_MAXIMUM}, {5, LAYER_MINIMUM}, {6, LAYER_POWER}} {}

    Status InterpretProto(std::string, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        *param = new MultidirBroadcastLayerParam();
        auto found = op_types_.find(GetInt(param_dict, 0, 0));
        type = found == op_types_.end() ? LAYER_NOT_SUPPORT : found->second;
        if (GetInt(param_dict, 1, 0) != 0) {
            LOGE_TAG("ncnn", "BinaryOp with scaler not supported\n");
            type = LAYER_NOT_SUPPORT;
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, LayerType> op_types_;
};

REGISTER_NCNN_LAYER_INTERPRETER(BinaryOpLayerInterpreter, BinaryOp);

}  // namespace ncnn
}  // namespace krni
