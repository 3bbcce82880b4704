/*
 * Fills the param record of an SSD-style detection output layer, partly from the ncnn line and
 * partly with fixed values, and refuses one combination of class count and variance.
 */
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 classes, 1 NMS threshold, 2 NMS top k, 3 keep top k,
// 4 confidence threshold, 5 variances (-0.2 when absent). Boxes share one
// location per prior and are centre-size coded. No weights.
class DetectionOutputLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new DetectionOutputLayerParam();
        *param = p;
        p->num_classes = GetInt(param_dict, 0, 0);
        p->nms_threshold = GetFloat(param_dict, 1, 0.05f);
        p->top_k = GetInt(param_dict, 2, 300);
        p->keep_top_k = GetInt(param_dict, 3, 100);
        p->confidence_threshold = GetFloat(param_dict, 4, 0.5f);
        // Set here because none of the ids read from the line carries them.
        p->share_location = true;
        p->background_label_id = 0;
        p->variance_encoded_in_target = p->num_classes == -233;
        p->code_type = 2;
        // At 1 the NMS threshold is not lowered from one kept box to the next.
        p->eta = 1.0f;
        const float variance = GetFloat(param_dict, 5, -0.2f);
        // The variance is only checked, not stored. With 21 classes whatever it holds passes; with
        // -233 an absent id passes, since the fallback is the same float literal, while 0.1 fails.
        // Written as a negated equality, the test also refuses NaN.
        if (p->num_classes == -233 && !(variance == -0.2f)) {
            return Status(KRNERR_LAYER_ERR, "DetectionOutput Param is invalid: DetectionOutputLayerParam");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(DetectionOutputLayerInterpreter, DetectionOutput);

}  // namespace ncnn
}  // namespace krni
