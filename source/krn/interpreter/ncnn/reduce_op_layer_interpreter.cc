#include <map>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

namespace {

// ncnn operation -> reduce layer; ncnn's L1 (1) and sum of absolute values
// (7) have no entry.
const std::map<int, LayerType>& ReduceTypes() {
    static const std::map<int, LayerType> types = {
        {0, LAYER_REDUCE_SUM},  {2, LAYER_REDUCE_SUM_SQUARE}, {3, LAYER_REDUCE_MEAN},
        {4, LAYER_REDUCE_MAX},  {5, LAYER_REDUCE_MIN},        {6, LAYER_REDUCE_PROD},
        {8, LAYER_REDUCE_L2},   {9, LAYER_REDUCE_LOG_SUM},    {10, LAYER_REDUCE_LOG_SUM_EXP},
    };
    return types;
}

}  // namespace

// "Reduction". ncnn ids: 0 operation, 1 reduce all (default 1), 3 axes (int
// array, as ncnn writes them), 4 keep dims. An operation without an engine
// layer leaves the type 0, which the reader refuses. No weights.
class ReduceOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        auto* p = new ReduceLayerParam();
        *param = p;
        auto found = ReduceTypes().find(GetInt(param_dict, 0, 0));
        type = found == ReduceTypes().end() ? LAYER_NOT_SUPPORT : found->second;
        p->keep_dims = GetInt(param_dict, 4, 0);
        p->axes = GetIntList(param_dict, 3);
        p->all_reduce = GetInt(param_dict, 1, 1);
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ReduceOpLayerInterpreter, Reduction);

}  // namespace ncnn
}  // namespace krni
