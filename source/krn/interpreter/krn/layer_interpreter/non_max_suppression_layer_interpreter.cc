/*
 * Translates the settings of a non-max suppression layer between proto tokens and its param.
 * Reading and saving run through the fields in the same order, which is all that ties a token to
 * its field.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"

namespace krni {

// Four optional tokens: center_point_box, max_output_boxes_per_class (64-bit),
// iou_threshold, score_threshold. No weights.
class NonMaxSuppressionLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new NonMaxSuppressionLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // These reads name no fallback, so an absent token takes the reader's own default and not
        // the value the param was constructed with.
        p->center_point_box = reader.ReadInt();
        // Needs the 64-bit read: a limit such as 3000000000 is above the largest 32-bit int,
        // 2147483647.
        p->max_output_boxes_per_class = reader.ReadInt64();
        p->iou_threshold = reader.ReadFloat();
        p->score_threshold = reader.ReadFloat();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<NonMaxSuppressionLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->center_point_box);
        WriteProtoToken(output_stream, p->max_output_boxes_per_class);
        WriteProtoToken(output_stream, p->iou_threshold);
        WriteProtoToken(output_stream, p->score_threshold);
        return Status();
    }

    // Ignores its arguments, so a null resource is accepted here.
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(NonMaxSuppressionLayerInterpreter, LAYER_NON_MAX_SUPPRESSION);

}  // namespace krni
