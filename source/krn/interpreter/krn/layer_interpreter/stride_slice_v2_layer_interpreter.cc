/*
 * Converts a strided slice with explicit axes between its text line and four integer lists. The
 * lists follow one another with no separator, so each count decides where the next list starts and
 * both directions must visit them in the same order. Nothing is reversed here, unlike in
 * StrideSliceLayerInterpreter. The tokens "1 0 1 8 1 2 1 1" give begins {0}, ends {8}, axes {2}
 * and strides {1}.
 */
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"

namespace krni {

// Four count-prefixed lists (begins, ends, axes, strides), kept in line order.
class StrideSliceV2LayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new StrideSliceV2LayerParam();
        *param  = p;
        ProtoTokenReader reader(tokens, start_index);
        // A list is stored only once complete, so a short line keeps the lists before it.
        for (std::vector<int>* list : {&p->begins, &p->ends, &p->axes, &p->strides}) {
            // The param is already in *param at this point, so the caller owns it even when the
            // line is refused.
            if (!reader.ReadRequiredIntList(*list)) {
                LOGE("StrideSliceV2LayerInterpreter param is invalid\n");
                return Status(KRNERR_PARAM_ERR, "StrideSliceV2LayerInterpreter param is invalid");
            }
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<StrideSliceV2LayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        for (const std::vector<int>* list : {&p->begins, &p->ends, &p->axes, &p->strides}) {
            WriteProtoTokenList(output_stream, *list);
        }
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(StrideSliceV2LayerInterpreter, LAYER_STRIDED_SLICE_V2);

}  // namespace krni
