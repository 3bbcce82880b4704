#include <memory>
#include <string>

#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 group, 1 reverse. No weights.
class ShuffleChannelLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ShuffleLayerParam();
        *param = p;
        p->group = GetInt(param_dict, 0, 1);
        // The engine only shuffles forwards; the reverse would be silently wrong.
        if (GetInt(param_dict, 1, 0) != 0) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn shuffle channel reverse is not supported now");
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
