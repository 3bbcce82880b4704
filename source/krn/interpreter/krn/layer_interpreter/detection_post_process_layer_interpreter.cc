/*
 * Reads and writes a detection post-processing layer in two separate channels: its settings as
 * positional line tokens and its anchors as a record in the weight stream. Each Interpret method
 * allocates the object it fills and hands it out through the pointer argument before reading. Each
 * Save method checks the dynamic type first, then emits exactly the sequence its counterpart
 * consumes, so the two must be changed as a pair.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"

namespace krni {

// Fourteen optional tokens: max_detections, max_classes_per_detection,
// detections_per_class, use_regular_nms, nms_score_threshold,
// nms_iou_threshold, num_classes, the four center_size_encoding scales (the
// list always gains four), has_anchors, num_anchors, anchors_coord_num.
// Weights: the layer name, then the anchors.
class DetectionPostProcessLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new DetectionPostProcessLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->max_detections = reader.ReadInt();
        p->max_classes_per_detection = reader.ReadInt();
        p->detections_per_class = reader.ReadInt();
        // Held as a bool, so the int itself is lost: a token of 3 is saved again as 1.
        p->use_regular_nms = reader.ReadInt() != 0;
        p->nms_score_threshold = reader.ReadFloat();
        p->nms_iou_threshold = reader.ReadFloat();
        p->num_classes = reader.ReadInt();
        // Tokens eight to eleven, appended in line order. The fixed count is what puts has_anchors
        // at the twelfth token.
        for (int i = 0; i < 4; ++i) {
            p->center_size_encoding.push_back(reader.ReadFloat());
        }
        p->has_anchors = reader.ReadInt() != 0;
        p->num_anchors = reader.ReadInt();
        p->anchors_coord_num = reader.ReadInt();
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new DetectionPostProcessLayerResource();
        *resource = r;
        // The name is not kept, but it has to be consumed, because the anchors record starts right
        // after it.
        deserializer.GetString();
        // Read without regard to has_anchors, which belongs to the param and is not visible here.
        // SaveResource likewise writes the record without testing that flag, which keeps the two
        // in step.
        deserializer.GetRaw(r->anchors_handle);
        return Status();
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<DetectionPostProcessLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->max_detections);
        WriteProtoToken(output_stream, p->max_classes_per_detection);
        WriteProtoToken(output_stream, p->detections_per_class);
        WriteProtoToken(output_stream, p->use_regular_nms ? 1 : 0);
        WriteProtoToken(output_stream, p->nms_score_threshold);
        WriteProtoToken(output_stream, p->nms_iou_threshold);
        WriteProtoToken(output_stream, p->num_classes);
        // Always four scales, as the reader takes four: a record built in code
        // with another count would shift every later token.
        for (size_t i = 0; i < 4; ++i) {
            // Missing entries go out as 0 and extra ones are dropped: {10, 5} is written as 10, 5,
            // 0, 0, and a fifth entry never reaches the line. The size test comes before the index
            // so that a short list is not read past its end.
            WriteProtoToken(output_stream, i < p->center_size_encoding.size() ? p->center_size_encoding[i] : 0.0f);
        }
        WriteProtoToken(output_stream, p->has_anchors ? 1 : 0);
        WriteProtoToken(output_stream, p->num_anchors);
        WriteProtoToken(output_stream, p->anchors_coord_num);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        // The param is checked for its type only; the name and the anchors both come from the
        // resource. Both checks precede the first write, so a refusal leaves nothing of this layer
        // in the stream.
        if (!dynamic_cast<DetectionPostProcessLayerParam*>(param)) {
            return RefuseSave("invalid layer param");
        }
        auto* r = dynamic_cast<DetectionPostProcessLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer resource");
        }
        serializer.PutString(r->name);
        serializer.PutRaw(r->anchors_handle);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(DetectionPostProcessLayerInterpreter, LAYER_DETECTION_POST_PROCESS);

}  // namespace krni
