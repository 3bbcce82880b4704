/*
 * Converts the parameters of an arg-max or arg-min layer between line tokens and their record.
 * Tokens carry no names, so reading and saving must keep the same order.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"

namespace krni {

// Four optional tokens: mode, axis, keep_dims, select_last_index. No weights.
class ArgMaxOrMinLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ArgMaxOrMinLayerParam();
        *param = p;
        // Each read passes the field's present value as its fallback. A line with only two tokens
        // sets mode and axis and leaves the other two at the record's defaults.
        ProtoTokenReader reader(tokens, start_index);
        p->mode = reader.ReadInt(p->mode);
        p->axis = reader.ReadInt(p->axis);
        p->keep_dims = reader.ReadInt(p->keep_dims);
        p->select_last_index = reader.ReadInt(p->select_last_index);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    // Refuses a record of another class silently, with the layers' status.
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // The cast gives null both for a missing record and for one of another class.
        auto* p = dynamic_cast<ArgMaxOrMinLayerParam*>(param);
        if (!p) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        // All four are written, defaults included, since a skipped token would shift the later
        // ones.
        WriteProtoToken(output_stream, p->mode);
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->keep_dims);
        WriteProtoToken(output_stream, p->select_last_index);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ArgMaxOrMinLayerInterpreter, LAYER_ARG_MAX_OR_MIN);

}  // namespace krni
