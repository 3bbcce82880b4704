#ifndef KRN_LAYER_MAT_MUL_LAYER_H_
#define KRN_LAYER_MAT_MUL_LAYER_H_

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/layer/base_layer.h"

namespace krni {

// Batched, broadcast matrix product of two operands, each a layer input or
// the constant weight of its MatMulLayerResource. Records both operand shapes
// in `matrix_a_dims` and `matrix_b_dims` of its MatMulLayerParam, where the
// accelerations read them.
class MatMulLayer : public BaseLayer {
public:
    MatMulLayer();
    ~MatMulLayer() override;

    // Output 0 gets CalculateOutputDim of the operands, also when that fails.
    // The base step's failure as it is; 0x1000 "Error: param is nil" without a
    // MatMulLayerParam, or with one input and no MatMulLayerResource; 0x4001
    // "MatMul input size is error" for other than one or two inputs or one
    // input with a weight position other than 0 or 1.
    Status InferOutputShape(bool ignore_error = false) override;
    // With one input, the stored weight at its position (0 or 1).
    std::vector<RecordOperand> RecordOperands() const override;
};

// Dims of A x B: a 1-D A is a row and a 1-D B a column (their added 1 is
// dropped from the result); the last two dims multiply, the batch dims before
// them broadcast (aligned at the end, equal or 1). On an inner-extent mismatch
// (two 2-D operands included) or an operand without dims, returns empty dims;
// on a batch mismatch, what was built so far. Both store 0x1000 "MatMul has
// wrong shape of matrix_a or matrix_b" into a non-null status and log.
DimsVector CalculateOutputDim(DimsVector a, DimsVector b, Status* status);

}  // namespace krni

#endif  // KRN_LAYER_MAT_MUL_LAYER_H_
