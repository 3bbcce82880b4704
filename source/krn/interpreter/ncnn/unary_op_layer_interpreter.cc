#include <map>
#include <memory>
#include <string>

#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn id 0: op. No record (the reader gives the layer a plain LayerParam),
// no weights. An op without an engine layer is refused with 0x1002 naming it:
// ncnn's square (4) has no layer here, and an unknown op none either.
class UnaryOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The table is built by the registrar that creates this coder.
    UnaryOpLayerInterpreter()
        : op_types_{{0, LAYER_ABS},   {1, LAYER_NEG},   {2, LAYER_FLOOR},       {3, LAYER_CEIL},
                    {5, LAYER_SQRT},  {6, LAYER_RSQRT}, {7, LAYER_EXP},         {8, LAYER_LOG},
                    {9, LAYER_SIN},   {10, LAYER_COS},  {11, LAYER_TAN},        {12, LAYER_ASIN},
                    {13, LAYER_ACOS}, {14, LAYER_ATAN}, {15, LAYER_RECIPROCAL}, {16, LAYER_TANH}} {}

    Status InterpretProto(std::string, ParamDict param_dict, LayerType& type, LayerParam**) override {
        const int op = GetInt(param_dict, 0, 0);
        auto found = op_types_.find(op);
        if (found == op_types_.end()) {
            type = LAYER_NOT_SUPPORT;
            return Status(KRNERR_INVALID_NETCFG, "ncnn UnaryOp operation " + std::to_string(op) +
                                                     (op == 4 ? " (square)" : "") + " is not supported now");
        }
        type = found->second;
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, LayerType> op_types_;
};

REGISTER_NCNN_LAYER_INTERPRETER(UnaryOpLayerInterpreter, UnaryOp);

}  // namespace ncnn
}  // namespace krni
