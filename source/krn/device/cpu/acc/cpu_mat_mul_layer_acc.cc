/*
 * Multiplies batches of float matrices with a plain triple loop. When the layer has a single
 * input, Init stores the other operand as float in constant_matrix_, and Forward pairs it with
 * that input on the side given by weight_position. Forward then brings both operands to at least
 * two dims, checks counts and batch broadcasting, and only after that walks the output batches,
 * finding the matching matrix of each operand by its strides.
 */
#include "krn/device/cpu/acc/cpu_mat_mul_layer_acc.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_broadcast_utils.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status WrongShape() {
    LOGE("MatMul has wrong shape of matrix_a or matrix_b\n");
    return Status(KRNERR_PARAM_ERR, "MatMul has wrong shape of matrix_a or matrix_b");
}

// One operand: its data, element count and dims (matrix dims last).
struct Operand {
    const float* data;
    int64_t count;
    DimsVector dims;
};

}  // namespace

CpuMatMulLayerAcc::~CpuMatMulLayerAcc() = default;

Status CpuMatMulLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(CpuLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // Two inputs bring both operands at run time, so no resource is required.
    if (inputs.size() >= 2) {
        return Status();
    }
    auto* matrix = dynamic_cast<MatMulLayerResource*>(resource);
    if (!matrix) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RawBuffer& weight = matrix->weight;
    const DataType type = weight.GetDataType();
    if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_HALF) {
        return Status(KRNERR_PARAM_ERR, "MatMul has invalid direction param");
    }
    const int count = weight.GetDataCount();
    std::vector<float> values(count > 0 ? count : 0);
    if (type == DATA_TYPE_HALF) {
        ConvertFromHalfToFloat(weight.data<void>(), values.data(), count);
    } else {
        std::copy(weight.data<float>(), weight.data<float>() + values.size(), values.begin());
    }
    // The member changes only once the conversion is complete; the error returns above leave it as
    // it was.
    constant_matrix_.swap(values);
    return Status();
}

Status CpuMatMulLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuMatMulLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<MatMulLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Also rejects empty inputs and outputs, which the indexing of element 0 further down relies
    // on.
    bool floats = !inputs.empty() && !outputs.empty() && outputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT;
    for (Blob* blob : inputs) floats = floats && blob->GetBlobDesc().data_type == DATA_TYPE_FLOAT;
    if (!floats) {
        return UnsupportedDataType("CpuMatMulLayerAcc", outputs);
    }
    // Copies, since a 1-D operand is widened here: A of {3} becomes the row {1, 3} and B of {3}
    // the column {3, 1}. The added 1 does not change any element count.
    DimsVector a_dims = param->matrix_a_dims, b_dims = param->matrix_b_dims;
    if (a_dims.size() == 1) a_dims.insert(a_dims.begin(), 1);
    if (b_dims.size() == 1) b_dims.push_back(1);
    if (a_dims.size() < 2 || b_dims.size() < 2) {
        return WrongShape();
    }

    const auto blob_operand = [](Blob* blob, const DimsVector& dims) {
        return Operand{BlobData<float>(blob), BlobElementCount(blob), dims};
    };
    const Operand constant{constant_matrix_.data(), static_cast<int64_t>(constant_matrix_.size()), {}};
    Operand a{}, b{};
    if (inputs.size() >= 2) {
        a = blob_operand(inputs[0], a_dims);
        b = blob_operand(inputs[1], b_dims);
    } else if (param->weight_position == 0) {
        a      = constant;
        a.dims = a_dims;
        b      = blob_operand(inputs[0], b_dims);
    } else {
        a      = blob_operand(inputs[0], a_dims);
        b      = constant;
        b.dims = b_dims;
    }

    const int m = a_dims[a_dims.size() - 2], k = a_dims.back(), n = b_dims.back();
    const DimsVector a_batch(a_dims.begin(), a_dims.end() - 2), b_batch(b_dims.begin(), b_dims.end() - 2);
    DimsVector batch;
    // The order matters: BroadcastBatch fills batch before its count is used. A {2, 1, 3, 4} with
    // B {5, 4, 6} gives batch {2, 5} and needs 2 x 5 x 3 x 6 = 180 output elements. The output's
    // own dims may differ as long as the count agrees.
    if (b_dims[b_dims.size() - 2] != k || !BroadcastBatch(a_batch, b_batch, &batch) ||
        DimsVectorUtils::CheckedCount(a_dims) != a.count || DimsVectorUtils::CheckedCount(b_dims) != b.count ||
        DimsVectorUtils::CheckedProduct({DimsVectorUtils::CheckedCount(batch), m, n}) !=
            DimsVectorUtils::CheckedCount(outputs[0]->GetBlobDesc().dims)) {
        return WrongShape();
    }

    // Each operand's batch index per output batch, by the broadcast rule.
    DimsVector a_steps, b_steps;
    BinaryComputeOffset(a_steps, a_batch, batch);
    BinaryComputeOffset(b_steps, b_batch, batch);
    const int batches = DimsVectorUtils::Count(batch);
    float* c          = BlobData<float>(outputs[0]);
    for (int index = 0; index < batches; ++index) {
        long a_batch_index = 0, b_batch_index = 0;
        // Splits the batch number into coordinates, last axis fastest, and sums them by stride.
        // For batch {2, 5}, index 7 is (1, 2); A with batch dims {2, 1} then uses its matrix 1 and
        // B with {5} its matrix 2. Without batch dims both indices stay 0.
        for (int rest = index, axis = static_cast<int>(batch.size()) - 1; axis >= 0; --axis) {
            const int coordinate = rest % batch[axis];
            rest /= batch[axis];
            a_batch_index += static_cast<long>(coordinate) * a_steps[axis];
            b_batch_index += static_cast<long>(coordinate) * b_steps[axis];
        }
        const float* pa = a.data + a_batch_index * m * k;
        const float* pb = b.data + b_batch_index * k * n;
        float* pc       = c + static_cast<long>(index) * m * n;
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int t = 0; t < k; ++t) {
                    // Row i of A is contiguous, while column j of B is read with a stride of n.
                    sum += static_cast<double>(pa[static_cast<long>(i) * k + t]) * pb[static_cast<long>(t) * n + j];
                }
                pc[static_cast<long>(i) * n + j] = static_cast<float>(sum);
            }
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuMatMulLayerAcc, LAYER_MATMUL);

}  // namespace krni
