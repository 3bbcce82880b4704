/*
 * Gathers slices along one axis of plain NCHW data on the GPU, where the data and the indices may
 * each come from an input blob or from the layer's resource. UpdateBlobDataType settles the
 * element types of the blobs; AllocateBufferParam then checks the operands, builds the record,
 * uploads constant operands and stores the thread grid. ComputeThreadSize hands out that grid and
 * SetKernelEncoderParam binds those buffers, so both depend on an earlier AllocateBufferParam that
 * succeeded. The two flags of the param choose each operand's source and are read the same way in
 * each of these steps.
 */
#include "krn/device/metal/acc/metal_gather_layer_acc.h"

#include <algorithm>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

Status GatherResourceInvalid() {
    LOGE("Gather resource is invalid\n");
    return Status(KRNERR_MODEL_ERR, "Gather resource is invalid");
}

// Inputs for the operands the resource does not hold: the data first, the
// indices last.
bool GatherInputsFit(const GatherLayerParam& param, const std::vector<Blob*>& inputs) {
    // Each operand outside the resource needs one input, so the result is 0, 1 or 2. Surplus
    // inputs are accepted.
    const size_t needed = (param.data_in_resource ? 0 : 1) + (param.indices_in_resource ? 0 : 1);
    return inputs.size() >= needed;
}

// Taking the last input works for both layouts: with data and indices as inputs it is inputs[1] of
// two, with constant data it is inputs[0] of one. The list must not be empty, which
// GatherInputsFit ensures whenever the indices are not constant.
Blob* GatherIndicesInput(const std::vector<Blob*>& inputs) {
    return inputs.back();
}

// A constant operand's element count: -1 unless its buffer holds every
// element its dims name, at `bytes` each.
int64_t GatherConstantCount(const RawBuffer& buffer, int64_t bytes) {
    const int64_t count = DimsVectorUtils::CheckedCount(buffer.GetBufferDims());
    // The range test comes first, so count * bytes cannot overflow 64 bits, and the INT32_MAX
    // limit lets callers narrow the count to int. A count of 0 passes even with a null data
    // pointer.
    if (count < 0 || count > INT32_MAX || buffer.GetBytesSize() < count * bytes || (count > 0 && !buffer.data<char>())) {
        return -1;
    }
    return count;
}

}  // namespace

MetalGatherLayerAcc::~MetalGatherLayerAcc() = default;

std::vector<DataFormat> MetalGatherLayerAcc::SupportDataFormat(DataType data_type, int dims_size,
                                                               BlobType blob_type) {
    return {DATA_FORMAT_NCHW};
}

Status MetalGatherLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GatherLayerParam*>(layer_param_);
    // AllocateBufferParam reports a missing param.
    if (!param) {
        return Status();
    }
    if (!GatherInputsFit(*param, inputs)) {
        LOGE("MetalGatherLayerAcc has too few inputs: %d\n", static_cast<int>(inputs.size()));
        return Status(KRNERR_PARAM_ERR, "MetalGatherLayerAcc has too few inputs");
    }
    if (!param->data_in_resource) {
        inputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    }
    if (!param->indices_in_resource) {
        GatherIndicesInput(inputs)->GetBlobDesc().data_type = DATA_TYPE_INT32;
    }
    outputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    return Status();
}

Status MetalGatherLayerAcc::ConfigBuffer2MetalBlobDesc(BlobDesc& desc) {
    desc.data_format = DATA_FORMAT_NCHW;
    return Status();
}

Status MetalGatherLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GatherLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    auto* resource = dynamic_cast<GatherLayerResource*>(layer_resource_);
    // The resource is needed only when a flag is set; with both flags clear it may be null and is
    // not touched below.
    if ((param->data_in_resource || param->indices_in_resource) && !resource) {
        return GatherResourceInvalid();
    }
    if (!GatherInputsFit(*param, inputs)) {
        return Status(KRNERR_PARAM_ERR, "MetalGatherLayerAcc has too few inputs");
    }
    // Each shape comes from wherever its operand lives, so the checks and the record below need
    // not distinguish the sources again.
    const DimsVector data_dims =
        param->data_in_resource ? resource->data.GetBufferDims() : inputs[0]->GetBlobDesc().dims;
    const DimsVector indices_dims =
        param->indices_in_resource ? resource->indices.GetBufferDims() : GatherIndicesInput(inputs)->GetBlobDesc().dims;
    const int axis = param->axis;
    // A negative axis is refused here, not counted from the end: for four data dims only 0 to 3
    // pass.
    if (axis < 0 || axis >= static_cast<int>(data_dims.size())) {
        LOGE("Gather axis %d is invalid\n", axis);
        return Status(KRNERR_PARAM_ERR, "Gather axis is invalid");
    }
    // Constant operands are read as many elements as their dims name: the
    // buffers must hold them, and the data must be float or half.
    int64_t data_count = 0;
    if (param->data_in_resource) {
        const DataType type = resource->data.GetDataType();
        // A type other than float gets a width of 2 here, even an unsupported one; the type test
        // right after refuses those whatever the count says.
        data_count = GatherConstantCount(resource->data, type == DATA_TYPE_FLOAT ? 4 : 2);
        if ((type != DATA_TYPE_FLOAT && type != DATA_TYPE_HALF) || data_count < 0) {
            return GatherResourceInvalid();
        }
    }
    const int extent = data_dims[axis];
    if (param->indices_in_resource) {
        const int64_t count = GatherConstantCount(resource->indices, 4);
        if (count < 0) {
            return GatherResourceInvalid();
        }
        const int32_t* indices = resource->indices.data<int32_t>();
        // Only constant indices can be checked on the CPU at this point. For an axis of 5, index
        // -2 becomes 3 and passes, while -6 becomes -1 and 5 stays 5, and both are refused.
        for (int64_t j = 0; j < count; ++j) {
            const int64_t index = indices[j] < 0 ? int64_t(indices[j]) + extent : indices[j];
            if (index < 0 || index >= extent) {
                LOGE("MetalGatherLayerAcc invalid slice_index (%d) for an axis of %d\n", indices[j], extent);
                return Status(KRNERR_MODEL_ERR, "MetalGatherLayerAcc invalid slice_index");
            }
        }
    }

    MetalGatherParams record = {};
    // For data dims [2, 5, 3, 4], axis 1 and indices of dims [2, 3], the record holds inner size
    // 12, axis size 5, index count 6 and outer size 2, which gives a grid of (12, 6, 2).
    record.inner_size = DimsVectorUtils::Count(data_dims, axis + 1);
    record.axis_size = extent;
    record.index_count = DimsVectorUtils::Count(indices_dims);
    record.outer_size = DimsVectorUtils::Count(data_dims, 0, axis);
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);

    // A later reshape finds the buffer already made and skips the upload, though the checks above
    // run again on each call.
    if (param->data_in_resource && !data_buffer_) {
        RawBuffer& data = resource->data;
        if (data.GetDataType() == DATA_TYPE_FLOAT) {
            std::vector<uint16_t> halves(static_cast<size_t>(data_count));
            if (ConvertFromFloatToHalf(data.data<float>(), halves.data(), static_cast<int>(data_count)) != 0) {
                LOGE("Error: DataType %d not support\n", 0);
                return Status(KRNERR_MODEL_ERR, "Convert Data in LayerRerouece from float to half failed!");
            }
            // The vector is a local staging copy, two bytes per element.
            RETURN_ON_NEQ(NewMetalBufferWithBytes(halves.data(), halves.size() * sizeof(uint16_t), &data_buffer_),
                          KRN_OK);
        } else {
            // Halves need no conversion. Only the elements named by the dims are uploaded, even
            // when the resource buffer is longer.
            RETURN_ON_NEQ(NewMetalBufferWithBytes(data.data<char>(), static_cast<size_t>(data_count) * 2, &data_buffer_),
                          KRN_OK);
        }
    }
    // For constant indices, index_count is the product of the same dims that GatherConstantCount
    // checked against the buffer, so the upload stays within it: 6 indices take 24 bytes.
    if (param->indices_in_resource && !indices_buffer_) {
        RETURN_ON_NEQ(NewMetalBufferWithBytes(resource->indices.data<char>(),
                                              static_cast<size_t>(record.index_count) * sizeof(int32_t),
                                              &indices_buffer_),
                      KRN_OK);
    }
    // One thread at least along an output extent of none: the kernel checks
    // every index though it writes nothing.
    grid_ = MTLSizeMake(std::max(record.inner_size, 1), record.index_count, std::max(record.outer_size, 1));
    return Status();
}

std::string MetalGatherLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "gather_common_nchw";
}

Status MetalGatherLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                              MTLSize& size) {
    // The grid is stored as the last step of AllocateBufferParam, so it stays (0, 0, 0) until one
    // call succeeds, and a failed call leaves the previous grid in place.
    size = grid_;
    return Status();
}

Status MetalGatherLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                  const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GatherLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    // A constant operand is bound from the buffer uploaded earlier, an input operand from its
    // blob. The slot numbers are the same either way, so one kernel serves all four combinations.
    if (param->data_in_resource) {
        encoder->setBuffer(data_buffer_, 0, 0);
    } else {
        SetBlobBuffer(encoder, inputs[0], 0);
    }
    if (param->indices_in_resource) {
        encoder->setBuffer(indices_buffer_, 0, 1);
    } else {
        SetBlobBuffer(encoder, GatherIndicesInput(inputs), 1);
    }
    SetBlobBuffer(encoder, outputs[0], 2);
    encoder->setBuffer(param_buffer_, 0, 3);
    return Status();
}

REGISTER_METAL_ACC(MetalGatherLayerAcc, LAYER_GATHER);
// This layout has to agree with SupportDataFormat and ConfigBuffer2MetalBlobDesc, which also name
// NCHW.
REGISTER_METAL_LAYOUT(LAYER_GATHER, DATA_FORMAT_NCHW);

}  // namespace krni
