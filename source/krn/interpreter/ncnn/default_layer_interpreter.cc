#include <memory>
#include <string>

#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// Layers whose ncnn parameters the engine does not need: a plain record (for
// Flatten one with axis 1, so a Flatten that stays in the graph can build),
// no weights.
class DefaultLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        *param = type == LAYER_FLATTEN ? new FlattenLayerParam() : new LayerParam();
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(DefaultLayerInterpreter, AbsVal);
REGISTER_NCNN_LAYER_INTERPRETER(DefaultLayerInterpreter, Sigmoid);
REGISTER_NCNN_LAYER_INTERPRETER(DefaultLayerInterpreter, TanH);
REGISTER_NCNN_LAYER_INTERPRETER(DefaultLayerInterpreter, Split);
REGISTER_NCNN_LAYER_INTERPRETER(DefaultLayerInterpreter, Flatten);
REGISTER_NCNN_LAYER_INTERPRETER(DefaultLayerInterpreter, Dropout);

}  // namespace ncnn
}  // namespace krni
