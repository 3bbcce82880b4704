/*
 * Reads the two bounds of an ncnn clip layer into a param record, which is all the layer needs.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 minimum, 1 maximum; an absent bound leaves that side open.
// No weights.
class ClipLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ClipLayerParam();
        *param = p;
        // The fallback is the value the new record already holds, so its constructor decides what
        // an absent bound means. A line with only 0=0 sets min to 0 and leaves max untouched.
        p->min = GetFloat(param_dict, 0, p->min);
        p->max = GetFloat(param_dict, 1, p->max);
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ClipLayerInterpreter, Clip);

}  // namespace ncnn
}  // namespace krni
