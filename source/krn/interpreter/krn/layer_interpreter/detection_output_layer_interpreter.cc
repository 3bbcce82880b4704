/*
 * Converts the parameters of a detection-output layer between line tokens and a
 * DetectionOutputLayerParam. InterpretProto and SaveProto walk the same positional sequence, so
 * their read and write orders form one contract: a field moved in one must move in the other. The
 * two weight methods report success without touching their stream or resource.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"

namespace krni {

// Ten optional tokens in field order; a bool is set by any non-zero int. No
// weights.
class DetectionOutputLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new DetectionOutputLayerParam();
        *param = p;
        // One cursor serves all the reads below, starting at start_index; fields are told apart
        // only by the order of these calls.
        ProtoTokenReader reader(tokens, start_index);
        p->num_classes = reader.ReadInt();
        // SaveProto writes true as 1, so a token of 2 is read as true and comes back as 1.
        p->share_location = reader.ReadInt() != 0;
        p->background_label_id = reader.ReadInt();
        p->variance_encoded_in_target = reader.ReadInt() != 0;
        p->code_type = reader.ReadInt();
        p->keep_top_k = reader.ReadInt();
        p->confidence_threshold = reader.ReadFloat();
        p->nms_threshold = reader.ReadFloat();
        // Ninth token, after the two thresholds, while keep_top_k is the sixth; both are ints, so
        // swapping them would still parse.
        p->top_k = reader.ReadInt();
        p->eta = reader.ReadFloat();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // The cast gives null for a null pointer as well as for another param type, so both are
        // refused before anything is written.
        auto* p = dynamic_cast<DetectionOutputLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->num_classes);
        WriteProtoToken(output_stream, p->share_location ? 1 : 0);
        WriteProtoToken(output_stream, p->background_label_id);
        WriteProtoToken(output_stream, p->variance_encoded_in_target ? 1 : 0);
        WriteProtoToken(output_stream, p->code_type);
        WriteProtoToken(output_stream, p->keep_top_k);
        WriteProtoToken(output_stream, p->confidence_threshold);
        WriteProtoToken(output_stream, p->nms_threshold);
        WriteProtoToken(output_stream, p->top_k);
        WriteProtoToken(output_stream, p->eta);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(DetectionOutputLayerInterpreter, LAYER_DETECTION_OUTPUT);

}  // namespace krni
