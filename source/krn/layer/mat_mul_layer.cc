/*
 * Infers the output dims of a matrix product and hands the operand dims to the acceleration
 * through the param. The shape step finds A and B, from two inputs or from one input and the
 * stored weight, records their dims and passes them to CalculateOutputDim. That function works on
 * its own copies and reports failure through the status. RecordOperands describes the same stored
 * weight for the data type checks, so its conditions must agree with the one-input case of the
 * shape step.
 */
#include "krn/layer/mat_mul_layer.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

namespace {

const char kWrongShape[] = "MatMul has wrong shape of matrix_a or matrix_b";

DimsVector InnerMismatch(Status* status) {
    LOGE("MatMul get wrong matrix_a or matrix_b\n");
    if (status) {
        *status = Status(KRNERR_PARAM_ERR, kWrongShape);
    }
    return {};
}

}  // namespace

DimsVector CalculateOutputDim(DimsVector a, DimsVector b, Status* status) {
    if (a.empty() || b.empty()) {
        return InnerMismatch(status);
    }
    // Noted before the added 1 changes the ranks, since the end of the function needs to know
    // which operands were vectors.
    const bool a_is_vector = a.size() == 1;
    const bool b_is_vector = b.size() == 1;
    if (a_is_vector) {
        a.insert(a.begin(), 1);
    }
    if (b_is_vector) {
        b.push_back(1);
    }
    const int rank_a = static_cast<int>(a.size());
    const int rank_b = static_cast<int>(b.size());
    // Every operand now has at least two dims; the inner extents must agree
    // (for two matrices too, so that no acceleration reads past an operand).
    if (a[rank_a - 1] != b[rank_b - 2]) {
        return InnerMismatch(status);
    }

    DimsVector out;
    if (rank_a == 2 && rank_b == 2) {
        out = {a[0], b[1]};
    } else if (rank_a == 2) {
        // The batch dims come from B alone: (2, 3) x (5, 3, 4) gives (5, 2, 4).
        out = b;
        out[rank_b - 2] = a[0];
    } else if (rank_b == 2) {
        out = a;
        out[rank_a - 1] = b[1];
    } else {
        // The operand of higher rank supplies the leading batch dims that the other lacks; the
        // loop below settles only those both have.
        out = rank_a >= rank_b ? a : b;
        const int rank_out = static_cast<int>(out.size());
        out[rank_out - 2] = a[rank_a - 2];
        out[rank_out - 1] = b[rank_b - 1];
        // Walks the shared batch dims from the innermost outwards. For (7, 1, 2, 3) x (5, 3, 4),
        // out starts as (7, 1, 2, 4), the single step meets 1 and 5, and the result is (7, 5, 2,
        // 4).
        for (int i = 0; i < std::min(rank_a, rank_b) - 2; ++i) {
            const int dim_a = a[rank_a - 3 - i];
            const int dim_b = b[rank_b - 3 - i];
            if (dim_a != dim_b && dim_a != 1 && dim_b != 1) {
                LOGE("MatMul get wrong matrix_a or matrix_b (matrix_a_dim=%d, matrix_b_dim=%d)\n", dim_a, dim_b);
                if (status) {
                    *status = Status(KRNERR_PARAM_ERR, kWrongShape);
                }
                return out;
            }
            out[rank_out - 3 - i] = std::max(dim_a, dim_b);
        }
    }

    // The row dim goes first, while the column dim is still last and the position from the end
    // holds. For (3) x (3), (1, 1) becomes (1) and then empty, so empty dims can also be a valid
    // result: tell failure by the status.
    if (a_is_vector && out[out.size() - 2] == 1) {
        out.erase(out.end() - 2);
    }
    if (b_is_vector && !out.empty() && out.back() == 1) {
        out.pop_back();
    }
    return out;
}

// The operands' dims go to the acc's record at every shape step.
MatMulLayer::MatMulLayer() : BaseLayer(LAYER_MATMUL) {
    derives_param_ = true;
}

MatMulLayer::~MatMulLayer() = default;

Status MatMulLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
    auto* param = RefreshDerivedParam<MatMulLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const size_t input_count = input_blobs_.size();
    // No inputs, or more than two, get past this check and are refused further down as a wrong
    // input count.
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_, std::min<size_t>(input_count, 2)), KRN_OK);

    DimsVector matrix_a;
    DimsVector matrix_b;
    if (input_count == 2) {
        matrix_a = input_blobs_[0]->GetBlobDesc().dims;
        matrix_b = input_blobs_[1]->GetBlobDesc().dims;
    } else if (input_count == 1 && (param->weight_position == 0 || param->weight_position == 1)) {
        auto* resource = dynamic_cast<MatMulLayerResource*>(resource_);
        if (!resource) {
            if (!ignore_error) {
                LOGE("Error: MatMulLayer %s has one input and no weight\n", layer_name_.c_str());
            }
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        matrix_a = input_blobs_[0]->GetBlobDesc().dims;
        matrix_b = resource->weight.GetBufferDims();
        // The weight was taken as B above; at position 0 it is A, so the two change places.
        if (param->weight_position == 0) {
            std::swap(matrix_a, matrix_b);
        }
    } else {
        return Status(KRNERR_ILLEGAL_MODEL, "MatMul input size is error");
    }
    // Recorded before the product is checked, so the param holds these dims even when the shapes
    // do not match.
    param->matrix_a_dims = matrix_a;
    param->matrix_b_dims = matrix_b;

    Status status;
    const DimsVector output_dims = CalculateOutputDim(matrix_a, matrix_b, &status);
    if (status != KRN_OK && !ignore_error) {
        LOGE("MatMulLayer: %s\n", status.description().c_str());
    }
    output_blobs_[0]->GetBlobDesc().dims = output_dims;
    return status;
}

std::vector<RecordOperand> MatMulLayer::RecordOperands() const {
    const auto* param = dynamic_cast<const MatMulLayerParam*>(param_);
    const auto* resource = dynamic_cast<const MatMulLayerResource*>(resource_);
    if (input_blobs_.size() != 1 || !param || !resource ||
        (param->weight_position != 0 && param->weight_position != 1)) {
        return {};
    }
    // The operand keeps a pointer and a reference into the resource, so it must not outlive
    // resource_.
    return {StoredOperandByValue(static_cast<size_t>(param->weight_position), *resource, &MatMulLayerResource::weight,
                                 "weight")};
}

REGISTER_LAYER(MatMulLayer, LAYER_MATMUL);

}  // namespace krni
