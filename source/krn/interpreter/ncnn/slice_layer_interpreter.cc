/*
 * Builds a SliceLayerParam from an ncnn Slice line, keeping the size list as written and
 * translating the axis to the engine's numbering.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/slice_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 sizes (int array, -233 for the rest), 1 axis. Expanded into
// StridedSlice layers after reading. No weights.
class SliceLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new SliceLayerParam();
        *param = p;
        // A -233 entry stays in the list, since the size of the rest depends on the input shape,
        // which the line does not give.
        p->slices = GetIntList(param_dict, 0);
        // ncnn axes do not count the batch dim, so the raw value must pass through EngineAxis
        // before it is stored.
        p->axis = EngineAxis(GetInt(param_dict, 1, 0));
        return Status();
    }

    // Nothing is consumed, so the stream stays at the arrays of the next layer that has weights.
    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(SliceLayerInterpreter, Slice);

}  // namespace ncnn
}  // namespace krni
