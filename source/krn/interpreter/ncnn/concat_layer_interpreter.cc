/*
 * Reads an ncnn concat layer's axis into a param record, converted to the engine's numbering.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn id 0: axis. No weights.
class ConcatLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ConcatLayerParam();
        *param = p;
        // ncnn blobs have no batch dimension, so the axis is not stored as written. An absent id
        // is converted as 0 too.
        p->axis = EngineAxis(GetInt(param_dict, 0, 0));
        return Status();
    }

    // Leaves the stream where it is, so the next layer's weights are read from the right place.
    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ConcatLayerInterpreter, Concat);

}  // namespace ncnn
}  // namespace krni
