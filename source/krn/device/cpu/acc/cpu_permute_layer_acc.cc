/*
 * Transposes a tensor by moving its elements as plain words, so one path serves different data
 * types of equal width. Forward first proves that `orders` is a permutation and that the output
 * dims agree with it, because the kernel afterwards works from raw pointers and strides.
 * DispatchByWidth then turns the element size into a word type and calls the lambda that runs
 * NaivePermute on the staged input.
 */
#include "krn/device/cpu/acc/cpu_permute_layer_acc.h"

#include <cstdint>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

Status CpuPermuteLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PermuteLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: PermuteLayerParam is empyt");
    }
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const std::vector<int>& orders = param->orders;
    const int rank                 = static_cast<int>(in_dims.size());
    // Every source index stays inside the input only for a true permutation
    // whose output dims match.
    bool valid = static_cast<int>(orders.size()) == rank && static_cast<int>(out_dims.size()) == rank;
    // Catches an axis used twice: orders {0, 0} on a (2, 2) input pass the range and dims tests,
    // yet drop axis 1.
    std::vector<bool> seen(rank, false);
    // The range test must come first, as the later ones index with orders[j]. For input (2, 3, 4),
    // orders {2, 0, 1} demand output (4, 2, 3).
    for (int j = 0; valid && j < rank; ++j) {
        valid = orders[j] >= 0 && orders[j] < rank && !seen[orders[j]] && out_dims[j] == in_dims[orders[j]];
        if (valid) seen[orders[j]] = true;
    }
    const int bytes = ElementBytes(outputs[0]);
    if (!valid || ElementCount(inputs[0]) < 0 || bytes != ElementBytes(inputs[0])) {
        LOGE("Permute param got wrong size.\n");
        return Status(KRNERR_PARAM_ERR, "Permute param got wrong size");
    }
    const int count                    = static_cast<int>(ElementCount(outputs[0]));
    const std::vector<int> input_step  = DimsFunctionUtils::StrideOfShape(in_dims);
    const std::vector<int> output_step = DimsFunctionUtils::StrideOfShape(out_dims);
    std::vector<char> staged;
    // `src` may point into `staged`, so the buffer has to outlive the kernel call below.
    const char* src                    = StagedInput(inputs[0], outputs[0], &staged);
    char* dst                          = BlobData<char>(outputs[0]);
    const bool moved = DispatchByWidth(bytes, [&](auto word) {
        using T = decltype(word);
        // Signed forms of the widths the reference kernel is instantiated for.
        using K = std::conditional_t<sizeof(T) == 1, int8_t,
                                     std::conditional_t<sizeof(T) == 2, half_float::half,
                                                        std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>;
        // Only the bits matter here: float data, for instance, travels as int32_t without
        // conversion.
        NaivePermute<K>(count, out_dims, reinterpret_cast<const K*>(src), orders, input_step, output_step, rank,
                        reinterpret_cast<K*>(dst));
    });
    if (!moved) {
        return Status(KRNERR_MODEL_ERR, "Error: CpuPermuteLayerAcc layer acc dont support datatype");
    }
    return Status();
}

// The permute registrar keeps its historical lower-case name.
static CpuTypeLayerAccRegister<TypeLayerAccCreator<CpuPermuteLayerAcc>> g_cpu_permute_layer_acc_register(
    LAYER_PERMUTE);

}  // namespace krni
