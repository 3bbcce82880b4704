#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn id 0: the slope below zero. A leaky ReLU becomes a PReLU with one
// shared slope, which travels from the line to the weight step as the bit
// pattern in `reserved_flag` (cleared there); nothing is read from the
// weight file.
class ReLULayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        const float slope = GetFloat(param_dict, 0, 0.0f);
        if (std::fabs(static_cast<double>(slope)) <= 1e-6) {
            return Status();
        }
        type = LAYER_PRELU;
        auto* p = new PReluLayerParam();
        *param = p;
        p->channel_shared = 1;
        std::memcpy(&p->reserved_flag, &slope, sizeof(slope));
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo> info, LayerResource** resource) override {
        if (info && info->type != LAYER_PRELU) {
            return Status();
        }
        auto* p = LayerParamOf<PReluLayerParam>(info);
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "layer param is nil: PReluLayerParam");
        }
        auto* r = new PReluLayerResource();
        *resource = r;
        r->slope_handle = RawBuffer(static_cast<int>(sizeof(float)));
        r->slope_handle.SetDataType(DATA_TYPE_FLOAT);
        std::memcpy(r->slope_handle.data<char>(), &p->reserved_flag, sizeof(float));
        // The slope is the weights' now; the flag keeps its own meaning, so a
        // writer of the other formats writes the record as their reader
        // reads it.
        p->reserved_flag = 0;
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(ReLULayerInterpreter, ReLU);

}  // namespace ncnn
}  // namespace krni
