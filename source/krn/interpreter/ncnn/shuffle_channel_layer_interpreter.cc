#include <memory>
#include <string>

#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 group, 1 reverse. A reverse shuffle keeps its group as
// `reverse_group`; the layer's shape step turns it into the forward group
// once the channel count is known. No weights.
class ShuffleChannelLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ShuffleLayerParam();
        *param = p;
        p->group = GetInt(param_dict, 0, 1);
        if (GetInt(param_dict, 1, 0) != 0) {
            p->reverse_group = p->group;
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ShuffleChannelLayerInterpreter, ShuffleChannel);

}  // namespace ncnn
}  // namespace krni
