/*
 * Builds a SeluLayerParam from an ncnn SELU line; the layer has two scalars and no arrays, so the
 * weight step returns success and leaves the stream alone.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 alpha, 1 gamma (the usual SELU constants when absent). No weights.
class SeluLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new SeluLayerParam();
        *param = p;
        // Each constant falls back on its own: a line with only 0=1.5 gives alpha 1.5 and keeps
        // the default gamma.
        p->alpha = GetFloat(param_dict, 0, 1.67326324f);
        p->gamma = GetFloat(param_dict, 1, 1.050700987f);
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(SeluLayerInterpreter, SELU);

}  // namespace ncnn
}  // namespace krni
