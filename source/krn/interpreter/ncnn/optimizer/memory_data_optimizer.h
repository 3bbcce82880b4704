#ifndef KRN_INTERPRETER_NCNN_OPTIMIZER_MEMORY_DATA_OPTIMIZER_H_
#define KRN_INTERPRETER_NCNN_OPTIMIZER_MEMORY_DATA_OPTIMIZER_H_

#include <memory>
#include <set>
#include <string>

#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer.h"

namespace krni {
namespace ncnn {

// The binary layers that take a constant operand: Add, Sub, Mul, Div.
extern const std::set<LayerType> binary_op_sets;

// "NCNNOptimizerRemoveMemoryData": folds each constant layer (an ncnn
// MemoryData) into the binary layers that read it, as their constant operand,
// and drops it from the graph.
class MemoryDataOptimizer : public NCNNOptimizer {
public:
    std::string Strategy() override;
    // Every constant must be read only by binary layers of binary_op_sets that
    // can take it (not as a Div's dividend), and by at least one; otherwise
    // 0x2000 "Error: unfused const layer: layer <name> (MemoryData) ..."
    // saying why (the first reader that cannot take it, naming it and its
    // type, or that no layer reads it), and nothing changes. A null structure
    // gives 0x2000 "Error: empty NetStructure".
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

// Makes the input of `layer` that `const_layer` produces its constant operand:
// removes the input, records its position in the layer's
// MultidirBroadcastLayerParam (`weight_input_index`) and files an
// EltwiseLayerResource sharing the constant's buffer, shaped by its dims,
// under the layer's name. Fails with 0x2000 and changes nothing when the input
// is not there ("Error in convert_const_to_weights") or the constant's records
// are missing ("Error: const param null.", "Error: not found const
// weights.", "Error: const weights null.").
Status convert_const_to_weights(std::shared_ptr<LayerInfo> layer, std::shared_ptr<LayerInfo> const_layer,
                                NetResource* resource);

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_OPTIMIZER_MEMORY_DATA_OPTIMIZER_H_
