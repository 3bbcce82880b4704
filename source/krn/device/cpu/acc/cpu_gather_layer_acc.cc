/*
 * Picks slices of a data tensor along one axis by a list of indices. Data and indices may each
 * come from the layer resource or from an input, and Forward first reduces both cases to a
 * pointer, dims and a size. It then checks that the sizes fit, resolves every index to a row, and
 * only after that copies, so a failing call leaves the output data unwritten.
 */
#include "krn/device/cpu/acc/cpu_gather_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/index_values.h"

namespace krni {

namespace {

Status InvalidResource() {
    return Status(KRNERR_MODEL_ERR, "Gather resource is invalid");
}

}  // namespace

Status CpuGatherLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GatherLayerParam*>(param_);
    if (!param || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    auto* resource = dynamic_cast<GatherLayerResource*>(resource_);
    // A resource is required only if the parameters place data or indices in it; otherwise a null
    // one is fine.
    if ((param->data_in_resource || param->indices_in_resource) && !resource) {
        return InvalidResource();
    }
    const int bytes = ElementBytes(outputs[0]);
    DimsVector data_dims;
    const char* data      = nullptr;
    int64_t data_bytes    = 0;
    if (param->data_in_resource) {
        data_dims  = resource->data.GetBufferDims();
        data       = resource->data.data<char>();
        data_bytes = resource->data.GetBytesSize();
    } else if (!inputs.empty()) {
        data_dims  = inputs[0]->GetBlobDesc().dims;
        data       = BlobData<char>(inputs[0]);
        data_bytes = ElementCount(inputs[0]) * ElementBytes(inputs[0]);
    }
    DimsVector index_dims;
    const void* indices   = nullptr;
    DataType index_type   = DATA_TYPE_INT32;
    int64_t index_count   = 0;
    if (param->indices_in_resource) {
        index_dims  = resource->indices.GetBufferDims();
        indices     = resource->indices.data<int>();
        index_count = DimsVectorUtils::CheckedCount(index_dims);
        // Stored indices are read as 32-bit values, hence four bytes each. The buffer must cover
        // its dims before any of them is read.
        if (index_count < 0 || resource->indices.GetBytesSize() < index_count * 4) {
            return InvalidResource();
        }
    } else if (!inputs.empty() && HoldsIndexValues(inputs.back()->GetBlobDesc().data_type)) {
        // Whole numbers of any width, read by value.
        indices     = BlobData<char>(inputs.back());
        index_type  = inputs.back()->GetBlobDesc().data_type;
        index_count = ElementCount(inputs.back());
    } else {
        return Status(KRNERR_PARAM_ERR, "Gather indices must be whole numbers");
    }
    // Unlike the indices, a negative axis is not wrapped here; it has to be resolved already.
    const int axis = param->axis;
    if (axis < 0 || axis >= static_cast<int>(data_dims.size())) {
        return Status(KRNERR_PARAM_ERR, "Gather axis is invalid");
    }
    // For data {2,3,4}, axis 1 and two indices, outer is 2, extent 3 and inner 4, so the output
    // must hold 2 * 2 * 4 = 16 elements.
    const int64_t inner  = DimsVectorUtils::Count(data_dims, axis + 1);
    const int64_t extent = data_dims[axis];
    const int64_t outer  = DimsVectorUtils::Count(data_dims, 0, axis);
    // The data must hold what its dims say, the output room for every slice.
    // Data of no element may have no memory: its indices are checked all the
    // same.
    if (bytes == 0 || (!data && DimsVectorUtils::CheckedCount(data_dims) != 0) ||
        DimsVectorUtils::CheckedCount(data_dims) < 0 ||
        data_bytes < DimsVectorUtils::CheckedCount(data_dims) * bytes ||
        ElementCount(outputs[0]) != outer * index_count * inner) {
        return param->data_in_resource ? InvalidResource()
                                       : Status(KRNERR_PARAM_ERR, "Gather inputs and output do not fit");
    }
    // Every index is resolved before the first copy, which lets the copy loop run without bounds
    // tests.
    std::vector<int64_t> rows(static_cast<size_t>(index_count));
    for (int64_t j = 0; j < index_count; ++j) {
        const int64_t index = IndexValueAt(indices, index_type, j);
        // Negative indices count from the end: with extent 3, -1 becomes 2 and -3 becomes 0, while
        // -4 stays negative and is refused.
        const int64_t v     = index < 0 ? index + extent : index;
        if (v < 0 || v >= extent) {
            LOGE("CpuGatherLayerAcc::Forward invalid slice_index (%lld) layer name: %s\n",
                 static_cast<long long>(index), outputs[0]->GetBlobDesc().name.c_str());
            return Status(KRNERR_MODEL_ERR, "CpuGatherLayerAcc::Forward invalid slice_index");
        }
        rows[j] = v;
    }
    char* out          = BlobData<char>(outputs[0]);
    const size_t slice = static_cast<size_t>(inner * bytes);
    // An empty slice leaves nothing to copy, and the data pointer may then be null.
    if (slice == 0) {
        return Status();
    }
    for (int64_t n = 0; n < outer; ++n) {
        for (int64_t j = 0; j < index_count; ++j) {
            // Continuing with data {2,3,4} and a first index of 2, n = 1 and j = 0 copy source
            // slice 1 * 3 + 2 = 5 to output slice 1 * 2 + 0 = 2.
            std::memcpy(out + (n * index_count + j) * slice, data + (n * extent + rows[j]) * slice, slice);
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuGatherLayerAcc, LAYER_GATHER);

}  // namespace krni
