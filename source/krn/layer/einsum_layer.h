#ifndef KRN_LAYER_EINSUM_LAYER_H_
#define KRN_LAYER_EINSUM_LAYER_H_

#include "krn/core/common.h"
#include "krn/layer/base_layer.h"

namespace krni {

// Einstein summation over any number of operands (the inputs). Shape
// inference also writes the contraction plan into the EinsumLayerParam
// (output_rank, has_zero_dim, axis_orders, last_operand_of_dim,
// operand_dims), which the accelerations read instead of parsing the
// equation again.
//
// Equation: operand terms separated by ';', optionally "->" and the output
// term; labels 'a'-'z', at most one "..." per term, blanks ignored. Without
// an output term the output is the ellipsis dims, then every label that
// occurs once, in alphabetical order.
class EinsumLayer : public BaseLayer {
public:
    EinsumLayer();
    ~EinsumLayer() override;

    // Output 0 gets the result dims. Every refusal is 0x4000 with the einsum()
    // message of the fault (subscripts against ranks and operands, ellipses,
    // output labels, repeated labels, broadcasting, and "einsum() invalid
    // subscript " plus the character for one outside 'a'-'z'), or, for an
    // equation that holds, "EinsumLayer <name>: the equation <e> has <n>
    // operands, and an einsum is computed of two" (its plan is written, as
    // no device contracts another count); the output dims are then left
    // alone. No log lines.
    Status InferOutputShape(bool ignore_error = false) override;
};

// Entry i becomes dims[order[i]]; entries without a valid order stay.
DimsVector CalPermuteOutputShape(const DimsVector& dims, const DimsVector& order);
// dims without the entry at index (unchanged for an index out of range).
DimsVector CalSqueezeOutputShape(const DimsVector& dims, int index);
// dims without the entry at index: the shape of a sum over that axis.
DimsVector CalSumOutputShape(const DimsVector& dims, int index);
// The longer list with each position both hold set to the larger entry,
// aligned at the left.
DimsVector CalMulOutputShape(const DimsVector& a, const DimsVector& b);
// {element count of dims}.
DimsVector CalFlattenOutputShape(const DimsVector& dims);
// {1}: the shape of a full contraction.
DimsVector CalDotOutputShape();

}  // namespace krni

#endif  // KRN_LAYER_EINSUM_LAYER_H_
