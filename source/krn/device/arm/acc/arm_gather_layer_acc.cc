/*
 * Copies slices of a data tensor, picked by an index tensor along one axis. DoForward first
 * settles whether each operand lives in the layer resource or among the inputs, and checks the
 * size of resource buffers. Both are then reduced to dims and a raw pointer, so one loop serves
 * every combination of sources. That loop fills the output from front to back and stops at the
 * first index out of range.
 */
#include "krn/device/arm/acc/arm_gather_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/index_values.h"

namespace krni {

namespace {

Status InvalidGatherResource() {
    return Status(KRNERR_MODEL_ERR, "Gather resource is invalid");
}

}  // namespace

ArmGatherLayerAcc::~ArmGatherLayerAcc() = default;

bool ArmGatherLayerAcc::UseNaiveConstantBlobs() {
    return true;
}

Status ArmGatherLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GatherLayerParam*>(param_);
    if (!param || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    auto* resource = dynamic_cast<GatherLayerResource*>(resource_);
    // The element size is taken from the output blob and applied to the data as well, so both need
    // elements of the same width.
    const int element = DataTypeUtils::GetBytesSize(outputs[0]->GetBlobDesc().data_type);
    DimsVector data_dims;
    const char* data = nullptr;
    if (param->data_in_resource) {
        if (!resource) {
            return InvalidGatherResource();
        }
        // The buffer must hold what its dims say.
        data_dims = resource->data.GetBufferDims();
        const int64_t count = DimsVectorUtils::CheckedCount(data_dims);
        // For 2 x 3 data of 4-byte elements the buffer must hold at least 24 bytes; a longer one
        // is accepted.
        if (count < 0 || element <= 0 || resource->data.GetBytesSize() < count * element) {
            return InvalidGatherResource();
        }
        data = resource->data.data<char>();
    } else {
        // The resource is tested here for the indices' sake: the other branch has already refused
        // a null one, so the indices branch below can use it without a check.
        if (inputs.empty() || (!resource && param->indices_in_resource)) {
            return InvalidGatherResource();
        }
        data_dims = inputs[0]->GetBlobDesc().dims;
        data = GetBlobHandlePtr(inputs[0]->GetHandle());
    }
    DimsVector index_dims;
    const void* indices = nullptr;
    DataType index_type = DATA_TYPE_INT32;
    if (param->indices_in_resource) {
        index_dims = resource->indices.GetBufferDims();
        const int64_t count = DimsVectorUtils::CheckedCount(index_dims);
        if (count < 0 || resource->indices.GetBytesSize() < count * int64_t(sizeof(int))) {
            return InvalidGatherResource();
        }
        indices = resource->indices.data<int>();
    } else {
        // Whole numbers of any width, read by value.
        if (inputs.empty() || !HoldsIndexValues(inputs.back()->GetBlobDesc().data_type)) {
            return Status(KRNERR_PARAM_ERR, "Gather indices must be whole numbers");
        }
        // back() finds the indices both when they follow the data and when they are the sole input
        // because the data sits in the resource.
        index_dims = inputs.back()->GetBlobDesc().dims;
        index_type = inputs.back()->GetBlobDesc().data_type;
        indices = GetBlobHandlePtr(inputs.back()->GetHandle());
    }
    const int axis = param->axis;
    // A negative axis is refused, not counted from the end, and data without dims has no valid
    // axis at all.
    if (axis < 0 || axis >= static_cast<int>(data_dims.size()) || element <= 0) {
        return Status(KRNERR_PARAM_ERR, "Gather axis is invalid");
    }
    // For 2 x 3 x 4 floats and axis 1: outer 2, extent 3, inner 4, slice 16 bytes. Index -1
    // becomes 2, and at outer position 1 it reads from byte (1 * 3 + 2) * 16 = 80.
    const int64_t inner = DimsVectorUtils::Count(data_dims, axis + 1);
    const int64_t extent = data_dims[axis];
    const int64_t outer = DimsVectorUtils::Count(data_dims, 0, axis);
    const int64_t index_count = DimsVectorUtils::CheckedCount(index_dims);
    const size_t slice = static_cast<size_t>(inner * element);
    char* out = GetBlobHandlePtr(outputs[0]->GetHandle());
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t p = 0; p < index_count; ++p) {
            // A negative index counts from the axis' end, as on the CPU device.
            const int64_t index = IndexValueAt(indices, index_type, p);
            const int64_t v = index < 0 ? index + extent : index;
            // Tested after the wrap, so with extent 3 an index of -3 selects slice 0 while -4
            // becomes -1 and fails. The test also runs when slices are empty.
            if (v < 0 || v >= extent) {
                LOGE("ArmGatherLayerAcc::Forward invalid slice_index\n");
                return Status(KRNERR_MODEL_ERR, "ArmGatherLayerAcc::Forward invalid slice_index");
            }
            // Slices of no element have no memory to copy between.
            if (slice > 0) {
                std::memcpy(out, data + (o * extent + v) * slice, slice);
                out += slice;
            }
        }
    }
    return Status();
}

REGISTER_ARM_ACC(ArmGatherLayerAcc, LAYER_GATHER);
REGISTER_ARM_LAYOUT(LAYER_GATHER, DATA_FORMAT_NCHW);

bool ArmGatherLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
