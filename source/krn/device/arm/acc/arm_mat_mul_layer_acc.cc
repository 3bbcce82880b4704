/*
 * Computes a float matrix product for each output batch, with the batch axes of both operands
 * broadcast. Init widens a half constant to float and, when the constant is the only second
 * operand on the B side, packs it into panels that later forwards reuse. DoForward picks the two
 * operands from inputs and constant, checks their element counts against the dims held in the
 * layer param, then maps each output batch to one batch of A and one of B. The panels from Init
 * are used only while K, N and the element count still agree; otherwise B is packed again for each
 * product.
 */
#include "krn/device/arm/acc/arm_mat_mul_layer_acc.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/cpu/acc/cpu_broadcast_utils.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status MatMulWrongShape() {
    LOGE("MatMul has wrong shape of matrix_a or matrix_b\n");
    return Status(KRNERR_PARAM_ERR, "MatMul has wrong shape of matrix_a or matrix_b");
}

Status MatMulUnsupportedType(DataType type) {
    LOGE("ARM MatMul not support data type: %d\n", static_cast<int>(type));
    return Status(KRNERR_LAYER_ERR, "ARM MatMul not support data type");
}

// Pointer and element count travel together so that DoForward can compare the count with the dims.
// An operand left at its defaults has a null pointer and ends in the wrong shape status.
struct MatMulOperand {
    const float* data = nullptr;
    int64_t count = 0;
};

}  // namespace

ArmMatMulLayerAcc::~ArmMatMulLayerAcc() = default;

Status ArmMatMulLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    auto* res = dynamic_cast<MatMulLayerResource*>(resource);
    // A non-empty constant settles Init inside this branch, so the demand for exactly two inputs
    // further down applies only without one.
    if (res && res->weight.GetBytesSize() > 0) {
        const DataType type = inputs[0]->GetBlobDesc().data_type;
        if (type != DATA_TYPE_FLOAT) {
            return MatMulUnsupportedType(type);
        }
        if (res->weight.GetDataType() == DATA_TYPE_HALF) {
            weight_float_ = ConvertHalfHandle(res->weight);
        }
        // With two inputs DoForward reads both operands from the blobs, so panels made from the
        // constant would have no use.
        if (inputs.size() == 1) {
            PackConstantB();
        }
        return Status();
    }
    if (inputs.size() != 2) {
        LOGE("ArmMatMulLayerAcc::Init resource is null\n");
        return Status(KRNERR_PARAM_ERR, "ArmMatMulLayerAcc::Init resource is null");
    }
    return Status();
}

// The widened copy wins over the resource, whose half values cannot be read as float. When neither
// gives float data the result is null with a count of 0, which DoForward refuses if it needs the
// constant.
const float* ArmMatMulLayerAcc::ConstantData(int64_t* count) {
    *count = 0;
    if (weight_float_.GetBytesSize() > 0) {
        *count = weight_float_.GetDataCount();
        return weight_float_.data<float>();
    }
    auto* res = dynamic_cast<MatMulLayerResource*>(resource_);
    if (res && res->weight.GetDataType() == DATA_TYPE_FLOAT) {
        *count = res->weight.GetDataCount();
        return res->weight.data<float>();
    }
    return nullptr;
}

void ArmMatMulLayerAcc::PackConstantB() {
    auto* param = dynamic_cast<MatMulLayerParam*>(param_);
    int64_t count = 0;
    const float* b = ConstantData(&count);
    // Leaving early is no error anywhere in this method: packed_b_ is not filled and DoForward
    // packs B itself.
    if (!param || param->weight_position != 1 || !b || param->matrix_b_dims.empty()) {
        return;
    }
    DimsVector b_dims = param->matrix_b_dims;
    // DoForward makes the same column out of a one-axis B; the two must stay alike or the K and N
    // recorded here would not match there.
    if (b_dims.size() == 1) b_dims.push_back(1);
    const int64_t k = b_dims[b_dims.size() - 2], n = b_dims.back();
    if (k < 1 || n < 1 || DimsVectorUtils::CheckedCount(b_dims) != count) {
        return;
    }
    // N is rounded up to whole panels of 8 columns. Two batches of 3 x 10 have 60 values, n8 is
    // 16, and the buffer takes 2 * 3 * 16 * 4 = 384 bytes.
    const int64_t batches = count / (k * n), n8 = (n + 7) / 8 * 8;
    const int64_t bytes = DimsVectorUtils::CheckedProduct({batches, k, n8, 4});
    if (bytes >= INT_MAX) {
        return;
    }
    packed_b_ = RawBuffer(static_cast<int>(bytes), 16);
    // Plain batches lie k * n values apart and packed ones k * n8; DoForward steps through
    // packed_b_ with the same k * n8.
    for (int64_t i = 0; i < batches; ++i) {
        PackB_8(static_cast<int>(k), static_cast<int>(n), b + i * k * n, static_cast<int>(n),
                packed_b_.data<float>() + i * k * n8);
    }
    packed_k_ = k;
    packed_n_ = n;
    packed_count_ = count;
}

Status ArmMatMulLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType type = inputs[0]->GetBlobDesc().data_type;
    if (type != DATA_TYPE_FLOAT) {
        return MatMulUnsupportedType(type);
    }
    auto* param = dynamic_cast<MatMulLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // A second input is read through a float pointer as well, so its type is checked like that of
    // the first.
    for (Blob* blob : inputs) {
        if (blob->GetBlobDesc().data_type != DATA_TYPE_FLOAT) return MatMulUnsupportedType(blob->GetBlobDesc().data_type);
    }
    DimsVector a_dims = param->matrix_a_dims, b_dims = param->matrix_b_dims;
    // A one-axis A becomes a row and a one-axis B a column, so two vectors of length 3 give m 1, k
    // 3, n 1.
    if (a_dims.size() == 1) a_dims.insert(a_dims.begin(), 1);
    if (b_dims.size() == 1) b_dims.push_back(1);
    if (a_dims.size() < 2 || b_dims.size() < 2) {
        return MatMulWrongShape();
    }

    const auto blob_operand = [](Blob* blob) {
        return MatMulOperand{BlobData<float>(blob), BlobElementCount(blob)};
    };
    MatMulOperand constant;
    constant.data = ConstantData(&constant.count);
    MatMulOperand a, b;
    if (inputs.size() >= 2) {
        a = blob_operand(inputs[0]);
        b = blob_operand(inputs[1]);
    } else if (param->weight_position == 0) {
        a = constant;
        b = blob_operand(inputs[0]);
    } else if (param->weight_position == 1) {
        a = blob_operand(inputs[0]);
        b = constant;
    } else {
        a = b = blob_operand(inputs[0]);
    }

    const int m = a_dims[a_dims.size() - 2], k = a_dims.back(), n = b_dims.back();
    const DimsVector a_batch(a_dims.begin(), a_dims.end() - 2), b_batch(b_dims.begin(), b_dims.end() - 2);
    DimsVector batch;
    // Nothing is read from the operands before this check passes. For A 2x1x3x4 and B 5x4x6 the
    // batch is 2x5, the operand counts must be 24 and 120, and the output must hold 10 * 3 * 6 =
    // 180 values. The output is compared by count only, not axis by axis.
    if (m < 0 || k < 0 || n < 0 || b_dims[b_dims.size() - 2] != k || !BroadcastBatch(a_batch, b_batch, &batch) ||
        !a.data || !b.data || DimsVectorUtils::CheckedCount(a_dims) != a.count ||
        DimsVectorUtils::CheckedCount(b_dims) != b.count ||
        DimsVectorUtils::CheckedProduct({DimsVectorUtils::CheckedCount(batch), m, n}) !=
            DimsVectorUtils::CheckedCount(outputs[0]->GetBlobDesc().dims)) {
        return MatMulWrongShape();
    }
    const int batches = DimsVectorUtils::Count(batch);
    // Returning on an empty batch also keeps the modulo by batch extents below from dividing by
    // zero. A k of 0 does not return here, as the output then still has elements to clear.
    if (batches == 0 || m == 0 || n == 0) {
        return Status();
    }

    // Packed A at the start, packed B 64 bytes past it, both 16-byte aligned.
    const size_t n8 = (static_cast<size_t>(n) + 7) / 8 * 8;
    const size_t a_bytes = static_cast<size_t>(m) * k * sizeof(float);
    void* workspace = nullptr;
    RETURN_ON_NEQ(ArmAccWorkspace(context_, a_bytes + k * sizeof(float) * n8 + 128, 0, &workspace), KRN_OK);
    float* pack_a = static_cast<float*>(workspace);
    float* pack_b = reinterpret_cast<float*>(static_cast<char*>(workspace) + a_bytes + 64);

    // Each operand's batch index per output batch, by the broadcast rule.
    DimsVector a_steps, b_steps;
    BinaryComputeOffset(a_steps, a_batch, batch);
    BinaryComputeOffset(b_steps, b_batch, batch);
    // B packed at Init when it is the constant of the dims still in force.
    const bool b_packed = inputs.size() == 1 && param->weight_position == 1 && packed_b_.GetBytesSize() > 0 &&
                          packed_k_ == k && packed_n_ == n && packed_count_ == b.count;
    float* y = BlobData<float>(outputs[0]);
    for (int index = 0; index < batches; ++index) {
        long a_index = 0, b_index = 0;
        // Splits the output batch number into coordinates, last axis first. With batch 2x5, index
        // 7 gives 7 % 5 = 2 and then 1, so an A of batch 2x1 uses its batch 1 and a B of batch 5
        // its batch 2.
        for (int rest = index, axis = static_cast<int>(batch.size()) - 1; axis >= 0; --axis) {
            const int coordinate = rest % batch[axis];
            rest /= batch[axis];
            a_index += static_cast<long>(coordinate) * a_steps[axis];
            b_index += static_cast<long>(coordinate) * b_steps[axis];
        }
        float* y_i = y + static_cast<long>(index) * m * n;
        // Clears what an earlier forward left in the output before the product is written.
        std::memset(y_i, 0, static_cast<size_t>(m) * n * sizeof(float));
        // Only A needs scratch here. The offset into the panels counts padded columns: for n 10
        // one batch of B is 16 * k values long, against 10 * k in the plain branch.
        if (b_packed) {
            GemmFloatPackA(m, n, k, a.data + a_index * m * k, pack_a, k,
                           packed_b_.data<float>() + b_index * k * static_cast<long>(n8), n, y_i, n);
        } else {
            GemmFloatPackAB(m, n, k, a.data + a_index * m * k, pack_a, k, b.data + b_index * k * n, pack_b, n, y_i,
                            n);
        }
    }
    return Status();
}

bool ArmMatMulLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmMatMulLayerAcc, LAYER_MATMUL);
// The strides m * k, k * n and m * n in DoForward hold only for dense data without channel blocks.
REGISTER_ARM_LAYOUT(LAYER_MATMUL, DATA_FORMAT_NCHW);

}  // namespace krni
