#include <map>
#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

namespace {

constexpr int kOpPow = 6;

}  // namespace

// ncnn ids: 0 op, 1 with-scalar switch, 2 the scalar. The record keeps its
// defaults (a constant operand is the second one until a rewrite says
// otherwise). An op without an engine layer leaves the type 0, which the
// reader refuses. Pow with a scalar is the engine's power layer with that
// exponent; pow of two blobs has no layer and is refused here. No weights.
class BinaryOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The table is built by the registrar that creates this coder; ncnn's
    // reverse subtract (7) and reverse divide (8) have no entry.
    BinaryOpLayerInterpreter()
        : op_types_{{0, LAYER_ADD},     {1, LAYER_SUB},     {2, LAYER_MUL}, {3, LAYER_DIV},
                    {4, LAYER_MAXIMUM}, {5, LAYER_MINIMUM}} {}

    Status InterpretProto(std::string, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        const int op = GetInt(param_dict, 0, 0);
        const bool with_scalar = GetInt(param_dict, 1, 0) != 0;
        if (op == kOpPow) {
            if (!with_scalar) {
                LOGE_TAG("ncnn", "BinaryOp pow of two blobs is not supported\n");
                return Status(KRNERR_PARAM_ERR, "ncnn BinaryOp pow of two blobs is not supported");
            }
            auto* p = new PowLayerParam();
            *param = p;
            p->exponent = GetFloat(param_dict, 2, 0.0f);
            type = LAYER_POWER;
            return Status();
        }
        *param = new MultidirBroadcastLayerParam();
        auto found = op_types_.find(op);
        type = found == op_types_.end() ? LAYER_NOT_SUPPORT : found->second;
        if (with_scalar) {
            LOGE_TAG("ncnn", "BinaryOp with scaler not supported\n");
            type = LAYER_NOT_SUPPORT;
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, LayerType> op_types_;
};

REGISTER_NCNN_LAYER_INTERPRETER(BinaryOpLayerInterpreter, BinaryOp);

}  // namespace ncnn
}  // namespace krni
