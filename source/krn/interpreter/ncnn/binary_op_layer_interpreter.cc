#include <algorithm>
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
// otherwise). With the switch the scalar is the second operand, whatever
// bottoms the line lists after the first. Pow with a scalar is the engine's
// power layer with that exponent. What has no engine layer is refused with
// 0x1002 naming it: an op outside the table (ncnn's reverse ops and atan2 by
// name), a scalar operand of any other op; pow of two blobs with 0x1000. No
// weights.
class BinaryOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The tables are built by the registrar that creates this coder.
    BinaryOpLayerInterpreter()
        : op_types_{{0, LAYER_ADD},     {1, LAYER_SUB},     {2, LAYER_MUL}, {3, LAYER_DIV},
                    {4, LAYER_MAXIMUM}, {5, LAYER_MINIMUM}},
          op_names_{{7, "rsub"}, {8, "rdiv"}, {9, "rpow"}, {10, "atan2"}, {11, "ratan2"}} {}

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
        type = LAYER_NOT_SUPPORT;
        auto found = op_types_.find(op);
        if (found == op_types_.end()) {
            auto name = op_names_.find(op);
            return Status(KRNERR_INVALID_NETCFG, "ncnn BinaryOp operation " + std::to_string(op) +
                                                     (name == op_names_.end() ? "" : " (" + name->second + ")") +
                                                     " is not supported now");
        }
        if (with_scalar) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn BinaryOp " + std::to_string(op) +
                                                     " with a scalar operand (1=1) is not supported now");
        }
        *param = new MultidirBroadcastLayerParam();
        type = found->second;
        return Status();
    }

    size_t OperandBottoms(const ParamDict& param_dict, size_t listed) const override {
        return GetInt(param_dict, 1, 0) != 0 ? std::min<size_t>(listed, 1) : listed;
    }

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    const std::map<int, LayerType> op_types_;
    const std::map<int, std::string> op_names_;
};

REGISTER_NCNN_LAYER_INTERPRETER(BinaryOpLayerInterpreter, BinaryOp);

}  // namespace ncnn
}  // namespace krni
