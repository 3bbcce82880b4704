/*
 * Maps an ncnn Interp line to the engine's upsample parameters, passing on the resize mode, the
 * scales and, when both sides are given, a fixed output size. The parameter object is handed over
 * before the resize type is checked, so the caller also owns it on a refusal.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 resize type (1 nearest, 2 bilinear), 1/2 height/width scale,
// 3/4 output height/width. No weights.
class InterpLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new UpsampleLayerParam();
        *param = p;
        const int resize_type = GetInt(param_dict, 0, 0);
        if (resize_type != 1 && resize_type != 2) {
            return Status(KRNERR_INVALID_NETCFG, "Interp layer: unsupported resize_type");
        }
        p->mode = resize_type;
        p->align_corners = 0;
        // Width comes first, the reverse of the id order: 1=2.0 2=3.0 gives {3.0, 2.0}.
        p->scales = {GetFloat(param_dict, 2, 1.0f), GetFloat(param_dict, 1, 1.0f)};
        const int output_h = GetInt(param_dict, 3, 0);
        const int output_w = GetInt(param_dict, 4, 0);
        // One side alone is ignored: 3=0 4=320 leaves the sizes unset, and only the scales
        // describe the output.
        if (output_h != 0 && output_w != 0) {
            p->sizes = {output_w, output_h};
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(InterpLayerInterpreter, Interp);

}  // namespace ncnn
}  // namespace krni
