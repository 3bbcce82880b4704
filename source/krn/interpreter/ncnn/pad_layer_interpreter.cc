#include <map>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// "Padding". ncnn ids: 0 top, 1 bottom, 2 left, 3 right, 4 type (0 constant,
// 1 replicate, 2 reflect), 5 fill value, 6 count of per-channel fill values,
// 7/8 channels before and after. No weights.
class PadLayerInterpreter : public AbstractLayerInterpreter {
public:
    // ncnn padding type -> engine pad type (0 constant, 1 reflect, 2 edge).
    PadLayerInterpreter() : pad_types_{{0, 0}, {1, 2}, {2, 1}} {}

    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new PadLayerParam();
        *param = p;
        p->pads = {GetInt(param_dict, 2, 0), GetInt(param_dict, 3, 0), GetInt(param_dict, 0, 0),
                   GetInt(param_dict, 1, 0), GetInt(param_dict, 7, 0), GetInt(param_dict, 8, 0)};
        p->value = GetFloat(param_dict, 5, 0.0f);
        auto found = pad_types_.find(GetInt(param_dict, 4, 0));
        if (found == pad_types_.end()) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn padding type is not supported now");
        }
        p->pad_type = found->second;
        // Per-channel fill values follow in the weight file; nothing here
        // would read them, and every later layer's weights would be misread.
        if (GetInt(param_dict, 6, 0) != 0) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn padding with per channel values is not supported now");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, int> pad_types_;
};

REGISTER_NCNN_LAYER_INTERPRETER(PadLayerInterpreter, Padding);

}  // namespace ncnn
}  // namespace krni
