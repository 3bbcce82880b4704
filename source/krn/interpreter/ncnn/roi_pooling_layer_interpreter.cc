/*
 * Builds a RoiPoolingLayerParam from an ncnn RoiPooling line, with the pooling kind fixed and the
 * output size and scale taken from the text.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0/1 pooled width and height, 2 spatial scale; max pooling. No
// weights.
class RoiPoolingLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new RoiPoolingLayerParam();
        *param = p;
        // No id selects the pooling kind, so it is set to the max value here.
        p->pool_type = 0;
        // Width comes first: 0=7 1=6 gives {7, 6}. An absent extent becomes 0.
        p->pooled_dims = {GetInt(param_dict, 0, 0), GetInt(param_dict, 1, 0)};
        // Without id 2 the scale is 1, which leaves the region coordinates unscaled.
        p->spatial_scale = GetFloat(param_dict, 2, 1.0f);
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(RoiPoolingLayerInterpreter, RoiPooling);

}  // namespace ncnn
}  // namespace krni
