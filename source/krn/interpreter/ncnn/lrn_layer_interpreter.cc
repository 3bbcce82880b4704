/*
 * Maps an ncnn LRN line to the engine's LRN parameters and refuses the within-channel form. The
 * layer has no weights, so the resource step takes nothing from the stream and succeeds.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 region (0 across channels, 1 within a channel), 1 size,
// 2 alpha, 3 beta, 4 bias. No weights.
class LRNLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new LRNLayerParam();
        *param = p;
        // An id the line leaves out gets its default: a line with only 1=3 gives size 3, alpha 1,
        // beta 0.75 and bias 1.
        p->size = GetInt(param_dict, 1, 5);
        p->alpha = GetFloat(param_dict, 2, 1.0f);
        p->beta = GetFloat(param_dict, 3, 0.75f);
        p->bias = GetFloat(param_dict, 4, 1.0f);
        // The engine's LRN only sums across channels.
        if (GetInt(param_dict, 0, 0) != 0) {
            // The filled parameters are already in the caller's hands here, so it must free them
            // on this path too.
            return Status(KRNERR_INVALID_NETCFG, "ncnn lrn within channel is not supported now");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(LRNLayerInterpreter, LRN);

}  // namespace ncnn
}  // namespace krni
