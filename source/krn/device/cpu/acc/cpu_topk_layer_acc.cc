/*
 * Selects the k strongest values along one axis, together with their positions on that axis.
 * InferRuntimeOutputShape may take k from a second input; it stores it in the param record and
 * shrinks the axis in both outputs' dims. Forward reads k back from that record, checks types and
 * sizes, and runs one heap selection per line of the axis. The selection is shared by float and
 * int32.
 */
#include "krn/device/cpu/acc/cpu_topk_layer_acc.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

namespace {

// Handles the input as outer blocks of extent rows of inner elements, and selects within a column
// of extent values at a time. For the column 3, 1, 4, 2 with k = 2 and largest set, the heap drops
// 1 when 4 arrives, then drops 2 at once, leaving 3 and 4 with positions 0 and 2.
template <typename T>
void TopK(const T* in, T* values, int* positions, int64_t outer, int extent, int64_t inner, int k, bool largest,
          bool sorted) {
    // A standard heap keeps at its top the element that the comparator orders last, so
    // compare_greater puts the smallest value there and compare_less the largest.
    auto compare = largest ? compare_greater<T> : compare_less<T>;
    std::vector<topk_record<T>> heap;
    // The heap holds k + 1 records for a moment, between a push and the pop that follows it.
    heap.reserve(k + 1);
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t i = 0; i < inner; ++i) {
            // The heap's top is the weakest kept value: pushed past k, it goes.
            for (int p = 0; p < extent; ++p) {
                heap.push_back({p, in[(o * extent + p) * inner + i]});
                std::push_heap(heap.begin(), heap.end(), compare);
                if (static_cast<int>(heap.size()) > k) {
                    std::pop_heap(heap.begin(), heap.end(), compare);
                    heap.pop_back();
                }
            }
            std::vector<topk_record<T>> kept;
            // Draining gives the weakest value first (3, then 4 in the example above) and leaves
            // the heap empty, as the next column reuses it.
            while (!heap.empty()) {
                std::pop_heap(heap.begin(), heap.end(), compare);
                kept.push_back(heap.back());
                heap.pop_back();
            }
            if (sorted) {
                // The same comparator now puts the strongest first: 4, then 3. Equal values have
                // no guaranteed order among their positions.
                std::sort(kept.begin(), kept.end(), compare);
            }
            for (int t = 0; t < static_cast<int>(kept.size()); ++t) {
                // Output blocks are k rows long, not extent. With k = 2 and inner = 3, block 1,
                // rank 1, column 2 lands at (1 * 2 + 1) * 3 + 2 = 11.
                const int64_t at = (o * k + t) * inner + i;
                values[at]       = kept[t].value;
                positions[at]    = kept[t].position;
            }
        }
    }
}

}  // namespace

Status CpuTopKLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<TopKLayerParam*>(param_);
    if (!param || inputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.size() >= 2 && HoldsValues(inputs[1])) {
        // The layer refused other types when the instance was made.
        const std::vector<int> k = ReadIndexValues(inputs[1]);
        if (k.empty()) {
            return Status(KRNERR_PARAM_ERR, "TopK input(shape) has invalid data type");
        }
        param->k = k[0];
    }
    DimsVector dims = inputs[0]->GetBlobDesc().dims;
    if (param->axis < 0 || param->axis >= static_cast<int>(dims.size())) {
        return RefuseParam("Error: TopKLayer the axis exceeds input dims");
    }
    // An axis of 5 becomes 3 for k = 3 and stays 5 for k = 9. A k of 0 or less leaves the dims
    // alone here and is refused by Forward.
    if (param->k > 0) {
        dims[param->axis] = std::min(dims[param->axis], param->k);
    }
    if (outputs.size() != 2) {
        return Status(KRNERR_PARAM_ERR, "TopKLayer output blobs size != 2");
    }
    outputs[0]->GetBlobDesc().dims = dims;
    outputs[1]->GetBlobDesc().dims = dims;
    return Status();
}

Status CpuTopKLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<TopKLayerParam*>(param_);
    if (!param || inputs.empty()) {
        return RefuseParam("Error: TopKLayerParam is nil");
    }
    if (outputs.size() != 2) {
        return RefuseParam("Error: TopKLayer must have 2 output blobs");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int axis         = param->axis;
    if (axis < 0 || axis >= static_cast<int>(dims.size())) {
        return RefuseParam("Error: TopKLayer the axis exceeds input dims");
    }
    if (param->k < 1) {
        return RefuseParam("Error: TopKLayer k <= 0");
    }
    const DataType type = inputs[0]->GetBlobDesc().data_type;
    if ((type != DATA_TYPE_INT32 && type != DATA_TYPE_FLOAT) || outputs[0]->GetBlobDesc().data_type != type ||
        outputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        LOGE("Error: CpuTopKLayerAcc don't support data type: %d\n", type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuTopKLayerAcc don't support data type");
    }
    const int extent    = dims[axis];
    // The same limit as in InferRuntimeOutputShape, so the rows written match the dims set there.
    const int k         = std::min(param->k, extent);
    const int64_t outer = DimsVectorUtils::Count(dims, 0, axis);
    const int64_t inner = DimsVectorUtils::Count(dims, axis + 1);
    // Larger outputs are accepted; just the first outer * k * inner elements are written. The
    // product is formed in 64 bits because outer is int64_t.
    if (ElementCount(inputs[0]) < 0 || ElementCount(outputs[0]) < outer * k * inner ||
        ElementCount(outputs[1]) < outer * k * inner) {
        return RefuseParam("Error: TopKLayer outputs are too small");
    }
    const bool largest = param->largest != 0, sorted = param->sorted != 0;
    int* positions     = BlobData<int>(outputs[1]);
    // The type check above leaves int32 as the sole alternative to float.
    if (type == DATA_TYPE_FLOAT) {
        TopK(BlobData<float>(inputs[0]), BlobData<float>(outputs[0]), positions, outer, extent, inner, k, largest,
             sorted);
    } else {
        TopK(BlobData<int>(inputs[0]), BlobData<int>(outputs[0]), positions, outer, extent, inner, k, largest,
             sorted);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuTopKLayerAcc, LAYER_TOPK);

}  // namespace krni
