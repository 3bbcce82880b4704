#ifndef KRN_INTERPRETER_LAYER_PARAM_EINSUM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_EINSUM_LAYER_PARAM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Einsum takes every operand, weights included, as a layer input.
struct EinsumLayerParam : public LayerParam {
    std::string equation;
    // The rest is derived from the equation and the input shapes by the layer.
    int output_rank = 0;
    bool has_zero_dim = false;
    std::vector<std::vector<int>> axis_orders;
    std::vector<uint64_t> last_operand_of_dim;
    std::vector<std::vector<int>> operand_dims;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "EinsumLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_EINSUM_LAYER_PARAM_H_
