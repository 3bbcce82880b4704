/*
 * Replaces elements of a copy of the data with updates placed by an index along one axis.
 * FindScatterOperands settles where indices and updates come from. Forward then validates them,
 * normalises the indices, and only after that copies the data and overwrites the addressed
 * elements through ForEachScatterTarget.
 */
#include "krn/device/cpu/acc/cpu_scatter_layer_acc.h"

#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/layer/scatter_rule.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// The operands only borrow: the index pointer leads into the input blob or the resource buffer,
// and stays usable only as long as its owner keeps that memory.
Status FindScatterOperands(const char* name, const std::vector<Blob*>& inputs, RawBuffer* resource_indices,
                           ScatterOperands* operands) {
    const std::string missing = std::string(name) + " has not layer resource";
    // Three inputs take precedence even when a resource with indices exists.
    if (inputs.size() >= 3) {
        if (inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
            return RefuseParam((std::string(name) + " indice input has invalid data type").c_str());
        }
        operands->indices    = BlobData<int>(inputs[1]);
        operands->index_dims = inputs[1]->GetBlobDesc().dims;
        operands->updates    = inputs[2];
        return Status();
    }
    if (!resource_indices || inputs.size() < 2) {
        return RefuseParam(missing.c_str());
    }
    // The dims alone do not prove that the buffer is long enough, so its size is compared with 4
    // bytes per index before anyone reads through the pointer.
    const int64_t count = DimsVectorUtils::CheckedCount(resource_indices->GetBufferDims());
    if (count < 0 || resource_indices->GetBytesSize() < count * 4) {
        return RefuseParam(missing.c_str());
    }
    operands->indices    = resource_indices->data<int>();
    operands->index_dims = resource_indices->GetBufferDims();
    operands->updates    = inputs[1];
    return Status();
}

Status CpuScatterLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ScatterLayerParam*>(param_);
    if (!param || inputs.size() < 2 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& data_dims = inputs[0]->GetBlobDesc().dims;
    const int rank              = static_cast<int>(data_dims.size());
    auto* resource = dynamic_cast<ScatterLayerResource*>(resource_);
    ScatterOperands operands;
    // A missing resource is passed as null, which is an error only when there are fewer than three
    // inputs.
    RETURN_ON_NEQ(FindScatterOperands("CpuScatterLayerAcc", inputs, resource ? &resource->indices : nullptr, &operands),
                  KRN_OK);
    const DimsVector index_dims = operands.index_dims;
    Blob* updates               = operands.updates;
    // Updates of another type than the data are refused with this message even if neither is
    // float; equal types that are not float get the datatype error further down.
    if (inputs[0]->GetBlobDesc().data_type != updates->GetBlobDesc().data_type) {
        return RefuseParam("CpuScatterLayerAcc the DataType of data and updates is not same");
    }
    // The layer's shape step refuses such operands first; indices of another
    // rank would pair their coordinates with the wrong strides.
    if (!ScatterRefusal(param->axis, data_dims, index_dims, updates->GetBlobDesc().dims).empty()) {
        return RefuseParam("CpuScatterLayerAcc the dims of indics is invalid (bigger than input_data dim)");
    }
    const int axis       = param->axis < 0 ? param->axis + rank : param->axis;
    const int64_t extent = data_dims[axis];
    const int64_t count  = DimsVectorUtils::CheckedCount(index_dims);
    // Normalised in a copy: the stored indices are read again at the next
    // forward, at whatever extent the axis has then.
    std::vector<int> indices(operands.indices, operands.indices + count);
    for (int& index : indices) {
        // At an extent of 4 the accepted range is -4 to 3: -4 becomes 0, and -5 is refused. The
        // test comes before the addition, so it sees the value as given.
        if (index < -extent || index >= extent) {
            return RefuseParam("CpuScatterLayerAcc the value of indics is invalid (bigger than input_data dim)");
        }
        if (index < 0) index += static_cast<int>(extent);
    }
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: CpuScatterLayerAcc layer acc dont support datatype: %d\n", outputs[0]->GetBlobDesc().data_type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuScatterLayerAcc layer acc dont support datatype");
    }
    RETURN_ON_NEQ(CheckSameCount("CpuScatterLayerAcc", inputs[0], outputs[0]), KRN_OK);
    // The copy waits until the last check has passed, and supplies the elements that no index
    // addresses.
    CopyUnlessShared(inputs[0], outputs[0], ElementCount(inputs[0]) * 4);
    float* out            = BlobData<float>(outputs[0]);
    const float* update   = BlobData<float>(updates);
    // Updates are applied in row-major order of the index dims, and this order decides which one
    // remains when two address the same element. Running them in parallel would lose that.
    ForEachScatterTarget(data_dims, index_dims, indices.data(), axis,
                         [&](int64_t j, int64_t offset) { out[offset] = update[j]; });
    return Status();
}

REGISTER_CPU_ACC(CpuScatterLayerAcc, LAYER_SCATTER);

}  // namespace krni
