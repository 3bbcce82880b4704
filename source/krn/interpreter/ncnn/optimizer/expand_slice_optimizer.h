#ifndef KRN_INTERPRETER_NCNN_OPTIMIZER_EXPAND_SLICE_OPTIMIZER_H_
#define KRN_INTERPRETER_NCNN_OPTIMIZER_EXPAND_SLICE_OPTIMIZER_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer.h"

namespace krni {
namespace ncnn {

// "NCNNOptimizerExpandSlice": replaces each ncnn Slice layer (type 102) by
// one StridedSlice layer per output.
class ExpandSliceOptimizer : public NCNNOptimizer {
public:
    std::string Strategy() override;
    // 0x2000 "Error: empty NetStructure" for a null structure; otherwise the
    // first failure of expand_slice, with `layers` unchanged.
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

// Fills `layers` with the StridedSlice layers of one Slice layer, each named
// after its output and reading the Slice's inputs, with four-entry lists
// (innermost first) cutting [offset, offset + size) on the Slice's axis; a
// size of -233 runs to the end and must be the last. Fails with 0x2000:
// "Error: slice param nil." without a SliceLayerParam, "Error: slice param
// error." when sizes and outputs differ in number or the axis is outside the
// four dims, "layer <name> (Slice): a -233 size before the last is not
// supported" when -233 is not last.
Status expand_slice(std::shared_ptr<LayerInfo> slice_layer, std::vector<std::shared_ptr<LayerInfo>>& layers);

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_OPTIMIZER_EXPAND_SLICE_OPTIMIZER_H_
