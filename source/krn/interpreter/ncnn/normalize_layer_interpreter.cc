/*
 * Turns the parameter line of an ncnn Normalize layer into a NormalizeLayerParam; nothing is
 * loaded for it and saving is refused.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 across_spatial, 1 channel_shared, 2 epsilon; axis 1 and p 2
// always. Reads no weights.
class NormalizeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new NormalizeLayerParam();
        *param = p;
        p->across_spatial = GetInt(param_dict, 0, 0);
        // The default holds only when id 2 is absent; a value with no leading number reads as 0.
        p->epsilon = GetFloat(param_dict, 2, 0.0001f);
        p->channel_shared = GetInt(param_dict, 1, 0);
        p->axis = 1;
        p->p = 2;
        return Status();
    }

    // Leaves the deserializer untouched, so the next layer's weights are read from the same
    // position.
    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(NormalizeLayerInterpreter, Normalize);

}  // namespace ncnn
}  // namespace krni
