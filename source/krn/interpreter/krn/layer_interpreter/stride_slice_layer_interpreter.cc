#include <algorithm>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"

namespace krni {

// Three count-prefixed lists (begins, ends, strides). The line lists each one
// outermost dimension first; the record holds it innermost first.
class StrideSliceLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new StrideSliceLayerParam();
        *param  = p;
        ProtoTokenReader reader(tokens, start_index);
        // A list is stored only once complete, so a short line keeps the lists before it.
        for (std::vector<int>* list : {&p->begins, &p->ends, &p->strides}) {
            if (!reader.ReadRequiredIntList(*list)) {
                LOGE("StrideSliceLayerInterpreter param is invalid\n");
                return Status(KRNERR_PARAM_ERR, "StrideSliceLayerInterpreter param is invalid");
            }
            std::reverse(list->begin(), list->end());
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<StrideSliceLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        for (const std::vector<int>* list : {&p->begins, &p->ends, &p->strides}) {
            WriteProtoTokenList(output_stream, std::vector<int>(list->rbegin(), list->rend()));
        }
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(StrideSliceLayerInterpreter, LAYER_STRIDED_SLICE);

}  // namespace krni
