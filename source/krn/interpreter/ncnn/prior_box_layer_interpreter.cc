/*
 * Fills a PriorBoxLayerParam from one ncnn PriorBox line, folding absent and marked-as-unset sizes
 * and steps into 0, while the weight step succeeds without consuming anything from the stream.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

namespace {

// ncnn's "not set" marker; the record's 0 makes the generator derive the value.
constexpr int kNotSet = -233;

}  // namespace

// ncnn ids: 0/1 minimum and maximum sizes, 2 aspect ratios (float arrays),
// 3-6 variances, 7 flip, 8 clip, 9/10 image width and height, 11/12 steps,
// 13 offset. No weights.
class PriorBoxLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new PriorBoxLayerParam();
        *param = p;
        p->min_sizes = GetFloatList(param_dict, 0);
        p->max_sizes = GetFloatList(param_dict, 1);
        // Flip is on when the line leaves it out, clip is off; a nonzero value turns either on.
        p->flip = GetInt(param_dict, 7, 1) != 0;
        p->clip = GetInt(param_dict, 8, 0) != 0;
        // Stored in id order 3 to 6, each with its own default: a line giving only 3=0.3 yields
        // {0.3, 0.1, 0.2, 0.2}.
        p->variances = {GetFloat(param_dict, 3, 0.1f), GetFloat(param_dict, 4, 0.1f), GetFloat(param_dict, 5, 0.2f),
                        GetFloat(param_dict, 6, 0.2f)};
        p->aspect_ratios = GetFloatList(param_dict, 2);
        const int img_w = GetInt(param_dict, 9, 0);
        const int img_h = GetInt(param_dict, 10, 0);
        // An absent step takes the marker as its default, so absent and written -233 both end as 0
        // below. The float holds -233 exactly, which is why a plain equality test works; 11=16 is
        // kept as 16.0.
        const float step_w = GetFloat(param_dict, 11, kNotSet);
        const float step_h = GetFloat(param_dict, 12, kNotSet);
        // Absent sizes are already 0, so this maps only a written marker: 9=-233 gives 0, 9=300
        // stays 300.
        p->img_w = img_w == kNotSet ? 0 : img_w;
        p->img_h = img_h == kNotSet ? 0 : img_h;
        p->step_w = step_w == kNotSet ? 0.0f : step_w;
        p->step_h = step_h == kNotSet ? 0.0f : step_h;
        p->offset = GetFloat(param_dict, 13, 0.0f);
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(PriorBoxLayerInterpreter, PriorBox);

}  // namespace ncnn
}  // namespace krni
