/*
 * Fills the output by looking up, for an output position, the input element it repeats.
 * InferRuntimeOutputShape comes first and sets the output dims, storing repeats read from a second
 * input in the param record. Forward works from the two blobs' dims alone and does not consult the
 * repeats.
 */
#include "krn/device/cpu/acc/cpu_tile_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

Status CpuTileLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<TileLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Without a second input that holds values, the repeats already in the record are used.
    if (inputs.size() >= 2 && HoldsValues(inputs[1])) {
        // The layer refused other types when the instance was made.
        param->reps = ReadIndexValues(inputs[1]);
    }
    outputs[0]->GetBlobDesc().dims = DimsFunctionUtils::Tile(inputs[0]->GetBlobDesc().dims, param->reps);
    return Status();
}

Status CpuTileLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<TileLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    DimsVector in_dims         = inputs[0]->GetBlobDesc().dims;
    const int64_t count        = ElementCount(outputs[0]);
    // A zero input dim would be a modulus of zero in the copy loop, so an output with elements
    // needs an input with elements. An empty output passes and copies nothing.
    if (in_dims.size() > out_dims.size() || count < 0 || (count > 0 && ElementCount(inputs[0]) <= 0)) {
        return Status(KRNERR_PARAM_ERR, "TileLayer input and output dims do not fit");
    }
    // Input {2, 3} under output {4, 2, 6} becomes {1, 2, 3}. Output index {3, 1, 4} then reads
    // input index {0, 1, 1}, element 1 * 3 + 1 = 4.
    in_dims.insert(in_dims.begin(), out_dims.size() - in_dims.size(), 1);
    // A move: elements of any width the dispatch knows.
    if (inputs[0]->GetBlobDesc().data_type != outputs[0]->GetBlobDesc().data_type) {
        return Status(KRNERR_MODEL_ERR, "CpuTileLayerAcc input has invalid data type");
    }
    const int rank                     = static_cast<int>(out_dims.size());
    const std::vector<int64_t> strides = Strides64(in_dims);
    const bool moved = DispatchByWidth(ElementBytes(outputs[0]), [&](auto word) {
        using T     = decltype(word);
        const T* in = BlobData<T>(inputs[0]);
        T* out      = BlobData<T>(outputs[0]);
        // Output index advanced row-major; the source is that index modulo
        // the input dims.
        std::vector<int> index(rank, 0);
        for (int64_t i = 0; i < count; ++i) {
            int64_t source = 0;
            for (int k = 0; k < rank; ++k) source += (index[k] % in_dims[k]) * strides[k];
            out[i] = in[source];
            // Works like an odometer: an axis that reaches its dim returns to 0 and the loop
            // carries into the axis on its left, otherwise it stops.
            for (int k = rank - 1; k >= 0 && ++index[k] == out_dims[k]; --k) index[k] = 0;
        }
    });
    return moved ? Status() : Status(KRNERR_MODEL_ERR, "CpuTileLayerAcc input has invalid data type");
}

REGISTER_CPU_ACC(CpuTileLayerAcc, LAYER_REPEAT);

}  // namespace krni
