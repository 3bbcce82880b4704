/*
 * Cuts a tensor along one axis into consecutive pieces, one per output, by copying raw bytes.
 * Forward first checks the record, the type and the dims of every output, and only then copies, so
 * a refused call has written nothing. The extents are read from the output dims; the record's
 * slices only have to match the outputs in number.
 */
#include "krn/device/cpu/acc/cpu_splitv_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

constexpr DataType kDataType6 = static_cast<DataType>(6);

}  // namespace

// Int8 is left out: a quantised piece would need its own scales.
bool CpuSplitVLayerAcc::ComputesDataType(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == kDataType6 ||
           data_type == DATA_TYPE_INT64;
}

Status CpuSplitVLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SplitVLayerParam*>(param_);
    if (!param || param->slices.size() != outputs.size() || inputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "CpuSplitVLayerAcc has invalid param, slices size != output blobs size");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int axis         = param->axis;
    if (axis < 0 || axis >= static_cast<int>(dims.size())) {
        return Status(KRNERR_PARAM_ERR, "CpuSplitVLayerAcc has invalid axis");
    }
    const int64_t outer = DimsVectorUtils::Count(dims, 0, axis);
    const int64_t inner = DimsVectorUtils::Count(dims, axis + 1);
    // Without inner elements there is nothing to copy for any piece, so this succeeds before the
    // type and the output dims are looked at.
    if (inner == 0) {
        return Status();
    }
    const DataType type = inputs[0]->GetBlobDesc().data_type;
    if (!ComputesDataType(type)) {
        LOGE("Error: CpuSplitVLayerAcc layer acc dont support datatype: %d\n", type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuSplitVLayerAcc layer acc dont support datatype");
    }
    // Held in 64 bits, like outer and inner, so that the byte offsets below are computed without
    // wrapping at int.
    const int64_t bytes = ElementBytes(inputs[0]);
    // The extents come from the outputs' dims: together they must stay inside
    // the input's axis, and each output must match the input off the axis.
    int64_t total = 0;
    // Off the axis only the products are compared, not the single dims, because the copy depends
    // on nothing but outer and inner. The rank must match too, so that out_dims[axis] exists.
    for (Blob* output : outputs) {
        const DimsVector& out_dims = output->GetBlobDesc().dims;
        if (out_dims.size() != dims.size() || out_dims[axis] < 0 || output->GetBlobDesc().data_type != type ||
            DimsVectorUtils::Count(out_dims, 0, axis) != outer || DimsVectorUtils::Count(out_dims, axis + 1) != inner) {
            return Status(KRNERR_PARAM_ERR, "CpuSplitVLayerAcc has invalid output dims");
        }
        total += out_dims[axis];
    }
    // A smaller total is accepted: pieces of 2 and 2 from an axis of 5 leave the last index
    // uncopied.
    if (total > dims[axis]) {
        return Status(KRNERR_PARAM_ERR, "CpuSplitVLayerAcc has invalid output dims");
    }
    const char* input = BlobData<char>(inputs[0]);
    int64_t offset    = 0;
    for (Blob* output : outputs) {
        const int64_t extent = output->GetBlobDesc().dims[axis];
        // A piece of no element has no memory to copy into.
        if (extent == 0) {
            continue;
        }
        char* out = BlobData<char>(output);
        for (int64_t n = 0; n < outer; ++n) {
            // One contiguous run per outer index. For dims {2, 5, 3} cut on axis 1 into 2 and 3,
            // the second piece has offset 2; at n = 1 it reads 9 elements from (5 + 2) * 3 = 21
            // and writes them at 1 * 3 * 3 = 9.
            std::memcpy(out + n * extent * inner * bytes, input + (n * dims[axis] + offset) * inner * bytes,
                        static_cast<size_t>(extent * inner * bytes));
        }
        // Counted in steps along the axis, not in bytes or elements; the copy above scales it.
        offset += extent;
    }
    return Status();
}

REGISTER_CPU_ACC(CpuSplitVLayerAcc, LAYER_SPLITV);

}  // namespace krni
