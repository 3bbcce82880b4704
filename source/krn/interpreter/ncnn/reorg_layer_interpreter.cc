/*
 * Builds a ReorgLayerParam from an ncnn Reorg line, where the stride is the one setting taken from
 * the text and the rest is fixed.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn id 0: stride; space moves into channels. No weights.
class ReorgLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ReorgLayerParam();
        *param = p;
        // Stored as given: 0=2 yields stride 2, and an absent id yields 0.
        p->stride = GetInt(param_dict, 0, 0);
        // Direction and mode are not looked up in the line, so ncnn Reorg layers differ from each
        // other only in stride.
        p->forward = false;
        p->mode = 0;
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ReorgLayerInterpreter, Reorg);

}  // namespace ncnn
}  // namespace krni
