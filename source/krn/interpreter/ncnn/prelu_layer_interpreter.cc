/*
 * Turns an ncnn PReLU line into a PReluLayerParam, then loads the slopes in a second step that
 * relies on the count the first one stored, since the weight file itself does not say how many
 * there are.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn id 0: slope count (1 shares one slope across channels). Weights: the
// slopes.
class PReluLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new PReluLayerParam();
        *param = p;
        // A count of 1 marks the slope as shared. A count of 64 leaves the flag at 0 and makes the
        // weight step read 64 floats, 256 bytes.
        p->channel_shared = GetInt(param_dict, 0, 0) == 1 ? 1 : 0;
        p->weight_data_size = GetInt(param_dict, 0, 1);
        // The ReLU coder parks slope bits in this field of the same record type; here the slopes
        // come from the weight file.
        p->reserved_flag = 0;
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        auto* r = new PReluLayerResource();
        *resource = r;
        auto* p = LayerParamOf<PReluLayerParam>(info);
        // The resource was handed out above, so the caller holds an unfilled one when this error
        // returns.
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "PReLU layer param is nil: PreluLayerParam");
        }
        r->name = p->name;
        return deserializer.ReadFloats(r->slope_handle, p->weight_data_size);
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(PReluLayerInterpreter, PReLU);

}  // namespace ncnn
}  // namespace krni
