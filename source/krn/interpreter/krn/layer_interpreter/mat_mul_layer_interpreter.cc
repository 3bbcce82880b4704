/*
 * Codes matrix multiplication layers: one proto token for the weight's position and one raw record
 * for the weight. Saving the resource also consults the param, because the position decides
 * whether the weight's dims must survive the trip.
 */
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"

namespace krni {

class MatMulLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new MatMulLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->weight_position = reader.ReadInt(p->weight_position);
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new MatMulLayerResource();
        *resource = r;
        // Reads one record unconditionally; the position is not available here, as this method is
        // not given the param.
        deserializer.GetRaw(r->weight);
        return Status();
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<MatMulLayerParam*>(param);
        if (!p) {
            // Returned, not logged: the packer reports the layer.
            return Status(KRNERR_NULL_PARAM, "invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->weight_position);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        auto* r = dynamic_cast<MatMulLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        // A weight in a position is an operand, of the shape its stored dims
        // give.
        auto* p = dynamic_cast<MatMulLayerParam*>(param);
        // With any other position, or a param that is null or of another type, the dims check is
        // skipped and the weight is still written.
        if (p && (p->weight_position == 0 || p->weight_position == 1)) {
            // A failed check returns from here, ahead of PutRaw, so no weight record is written
            // for a refused layer.
            RETURN_ON_NEQ(CheckDimsKept(serializer, r->weight, "a weight"), KRN_OK);
        }
        serializer.PutRaw(r->weight);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(MatMulLayerInterpreter, LAYER_MATMUL);

}  // namespace krni
