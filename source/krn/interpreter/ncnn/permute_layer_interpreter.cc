#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn id 0: order type, one of the six orders of a three-dim blob. No weights.
class PermuteLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The table (krni::ncnn::order_type_map) is built by the registrar that
    // creates this coder.
    PermuteLayerInterpreter()
        : order_type_map_{{0, {0, 1, 2, 3}}, {1, {0, 1, 3, 2}}, {2, {0, 2, 1, 3}},
                          {3, {0, 2, 3, 1}}, {4, {0, 3, 1, 2}}, {5, {0, 3, 2, 1}}} {}

    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new PermuteLayerParam();
        *param = p;
        auto found = order_type_map_.find(GetInt(param_dict, 0, 0));
        if (found == order_type_map_.end()) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn permute order type is not supported now");
        }
        p->orders = found->second;
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, std::vector<int>> order_type_map_;
};

REGISTER_NCNN_LAYER_INTERPRETER(PermuteLayerInterpreter, Permute);

}  // namespace ncnn
}  // namespace krni
