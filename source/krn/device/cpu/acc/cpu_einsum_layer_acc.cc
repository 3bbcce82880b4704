/*
 * Evaluates a two-operand Einsum by following a precomputed plan of label order, operand dims and
 * last operand per label. Forward validates the plan, permutes both operands into the shared label
 * order, then removes non-output labels from the two in step so that equal positions keep meaning
 * equal labels. What remains is a product, a product followed by sums, or a dot product. The
 * result is copied to the output only when its element count agrees.
 */
#include "krn/device/cpu/acc/cpu_einsum_layer_acc.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_einsum_operand_utils.h"
#include "krn/interpreter/layer_param/einsum_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status InvalidPlan() {
    LOGE("Error: EinsumLayerParam is invalid\n");
    return Status(KRNERR_PARAM_ERR, "Error: EinsumLayerParam is invalid");
}

// Equal length, values in range and no duplicate together imply that every axis occurs once: for
// rank 3, {0,2,1} passes and {0,0,1} fails. The range test must precede the lookup in seen.
bool IsPermutation(const DimsVector& order, size_t rank) {
    if (order.size() != rank) return false;
    std::vector<bool> seen(rank, false);
    for (int axis : order) {
        if (axis < 0 || axis >= static_cast<int>(rank) || seen[axis]) return false;
        seen[axis] = true;
    }
    return true;
}

// The plan of two operands over the same labels, each operand's dims
// holding exactly its input's elements.
bool PlanFits(const EinsumLayerParam& param, const std::vector<Blob*>& inputs) {
    const size_t labels = param.last_operand_of_dim.size();
    if (param.axis_orders.size() < 2 || param.operand_dims.size() < 2 || param.output_rank < 0 ||
        param.output_rank > static_cast<int>(labels)) {
        return false;
    }
    // The value is the index of an operand, so with two operands only 0 and 1 are meaningful.
    for (uint64_t last : param.last_operand_of_dim) {
        if (last > 1) return false;
    }
    for (int i = 0; i < 2; ++i) {
        const DimsVector& dims = param.operand_dims[i];
        for (int d : dims) {
            if (d < 0) return false;
        }
        // Forward lays these dims over the input's own memory, so a differing count would make
        // Permute read a wrong number of elements.
        if (dims.size() != labels || !IsPermutation(param.axis_orders[i], labels) ||
            DimsVectorUtils::CheckedCount(dims) != BlobElementCount(inputs[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

Status CpuEinsumLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuEinsumLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<EinsumLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: EinsumLayerParam is nil");
    }
    if (inputs.size() != 2) {
        LOGE("Error: Einsum supports two operands only\n");
        return Status(KRNERR_MODEL_ERR, "Error: Einsum supports two operands only");
    }
    bool floats = !outputs.empty() && outputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT;
    for (Blob* blob : inputs) floats = floats && blob->GetBlobDesc().data_type == DATA_TYPE_FLOAT;
    if (!floats) {
        return UnsupportedDataType("CpuEinsumLayerAcc", outputs);
    }
    if (!PlanFits(*param, inputs)) {
        return InvalidPlan();
    }
    float* output      = BlobData<float>(outputs[0]);
    const int produced = DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims);
    // A sum over no terms is zero, so the whole output is cleared and no operand is read. The max
    // keeps a negative count from producing a reversed range.
    if (param->has_zero_dim) {
        std::fill(output, output + std::max(produced, 0), 0.0f);
        return Status();
    }

    // Permute returns a blob with its own memory and descriptor, so the later Squeeze and Flatten
    // calls change only these copies and never the inputs.
    std::shared_ptr<Blob> permuted[2];
    for (int i = 0; i < 2; ++i) {
        BlobDesc desc = inputs[i]->GetBlobDesc();
        desc.dims     = param->operand_dims[i];
        Blob wrapped(desc, inputs[i]->GetHandle());
        permuted[i] = Permute(&wrapped, param->axis_orders[i]);
    }
    const int labels = static_cast<int>(param->last_operand_of_dim.size());
    const std::vector<uint64_t>& last = param->last_operand_of_dim;

    // Labels of the first operand alone are summed away (or squeezed at size 1).
    std::shared_ptr<Blob> r = permuted[0];
    // Here l walks the labels and d the matching dim of r. Removing a dim shifts the later ones
    // down, so d steps back to cancel the loop's increment. With dims {2,3,4}, output rank 1 and
    // only label 1 to remove, the sum leaves {2,4} and label 2 is then found at d = 1.
    for (int l = param->output_rank, d = param->output_rank; l < labels; ++l, ++d) {
        if (last[l] != 0) continue;
        if (r->GetBlobDesc().dims[d] == 1) {
            Squeeze(r.get(), d);
        } else {
            r = Sum(r.get(), d);
        }
        --d;
    }
    std::shared_ptr<Blob> o = permuted[1];
    std::vector<int> contracted;
    for (int l = param->output_rank, d = param->output_rank; l < labels; ++l, ++d) {
        // The first loop already took this label out of r, so o must lose the same position to
        // stay aligned. Squeeze moves no data, which loses nothing at extent 1.
        if (last[l] == 0) {
            Squeeze(o.get(), d);
            --d;
        } else if (r->GetBlobDesc().dims[d] == 1) {
            o = Sum(o.get(), d);
            Squeeze(r.get(), d);
            --d;
        } else {
            contracted.push_back(d);
        }
    }

    // Tested first because operands with no dims left also have as many contracted labels as dims,
    // namely none, and belong to the plain product.
    if (contracted.empty()) {
        r = Mul(r.get(), o.get());
    } else if (contracted.size() == r->GetBlobDesc().dims.size()) {
        Flatten(r.get());
        Flatten(o.get());
        // Dot takes its length from r alone, so a shorter o would be read past its end.
        if (o->GetBlobDesc().dims[0] < r->GetBlobDesc().dims[0]) {
            return InvalidPlan();
        }
        r = Dot(r.get(), o.get());
    } else {
        r = Mul(r.get(), o.get());
        // Indices name dims of the product, so the highest goes first.
        for (auto it = contracted.rbegin(); it != contracted.rend(); ++it) r = Sum(r.get(), *it);
    }
    const int count = DimsVectorUtils::Count(r->GetBlobDesc().dims);
    // The copy length comes from the result, so it must equal the output's own count before
    // anything is written.
    if (count != produced) {
        return InvalidPlan();
    }
    std::memcpy(output, BlobData<float>(r.get()), static_cast<size_t>(count) * sizeof(float));
    return Status();
}

REGISTER_CPU_ACC(CpuEinsumLayerAcc, LAYER_EINSUM);

}  // namespace krni
