/*
 * Reads the slope and offset of an ncnn hard swish layer into a param record.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 alpha (0.2), 1 beta (0.5). No weights.
class HardSwishLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new HardSwishLayerParam();
        *param = p;
        // In ncnn's x * clamp(alpha * x + beta, 0, 1) these defaults put the ramp between x = -2.5
        // and x = 2.5. Each falls back by itself, so a line that gives only alpha keeps beta at
        // 0.5 and the ramp moves.
        p->alpha = GetFloat(param_dict, 0, 0.2f);
        p->beta = GetFloat(param_dict, 1, 0.5f);
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(HardSwishLayerInterpreter, HardSwish);

}  // namespace ncnn
}  // namespace krni
