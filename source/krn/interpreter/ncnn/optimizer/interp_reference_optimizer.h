#ifndef KRN_INTERPRETER_NCNN_OPTIMIZER_INTERP_REFERENCE_OPTIMIZER_H_
#define KRN_INTERPRETER_NCNN_OPTIMIZER_INTERP_REFERENCE_OPTIMIZER_H_

#include <string>

#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer.h"

namespace krni {
namespace ncnn {

// "NCNNOptimizerInterpReference": an ncnn Interp of two inputs resizes its
// first to the height and width of its second, a reference blob, whatever
// its sizes and scales say; the reference's values are never read. Each such
// Interp gets a Shape layer of the reference before it and reads that shape
// as an upsample's sizes (its fourth input; the region and scales inputs it
// then ignores are the same blob). The constant folder computes the shape
// from the dims, at every reshape of either input.
class InterpReferenceOptimizer : public NCNNOptimizer {
public:
    std::string Strategy() override;
    // 0x2000 "Error: empty NetStructure" for a null structure; 0x2000 "layer
    // <name> (Interp) reads <n> inputs, where an ncnn Interp reads its input
    // and at most a reference blob" for more than two, with `layers`
    // unchanged. The Shape layer and its blob take the Interp's name with
    // "_reference_dims" after it, made fresh (FreshName).
    Status Optimize(NetStructure* structure, NetResource* resource) override;
};

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_OPTIMIZER_INTERP_REFERENCE_OPTIMIZER_H_
