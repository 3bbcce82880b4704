#include "krn/device/arm/acc/arm_layer_acc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/blob_transfer_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"

namespace krni {

namespace {

long DimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

long RoundUp(long value, long multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// A constant's values would overrun the blob made for them.
Status BlobTooSmall(Blob* blob, int values) {
    LOGE("RawBuffer2ArmBlob:: blob of %lld bytes is too small for %d values of type %d\n",
         static_cast<long long>(ArmBlobBytes(blob)), values, static_cast<int>(blob->GetBlobDesc().data_type));
    return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: blob is too small for the buffer's values");
}

// Float values of the buffer into the blob's layout and data type.
Status FillArmBlob(RawBuffer* buffer, Blob* blob) {
    const BlobDesc& desc = blob->GetBlobDesc();
    char* data = GetBlobHandlePtr(blob->GetHandle());
    const int64_t buffer_bytes = buffer->GetBytesSize();
    const bool plain = desc.data_format == DATA_FORMAT_NCHW || desc.data_format == DATA_FORMAT_AUTO;
    // Float values of fewer than two dims in blocks go each into lane 0 of a
    // block of its own (dims[0] is the batch), as the kernels read any blob
    // of those dims; a plain copy puts only the first value there. Other
    // words (indices, shapes) are copied as they are read, in order.
    const bool in_order = desc.dims.size() < 2 &&
                          (plain || buffer->GetDataCount() <= 1 || buffer->GetDataType() != DATA_TYPE_FLOAT);
    if (in_order && desc.data_type == DATA_TYPE_BFP16 && buffer->GetDataType() == DATA_TYPE_FLOAT) {
        // Values, not bytes: a bfloat16 layer reads them narrowed, in order.
        const int count = buffer->GetDataCount();
        if (ArmBlobBytes(blob) < int64_t(count) * static_cast<int64_t>(sizeof(bfp16_struct))) {
            return BlobTooSmall(blob, count);
        }
        const float* values = buffer->data<float>();
        std::copy(values, values + count, reinterpret_cast<bfp16_struct*>(data));
        return Status();
    }
    if (in_order) {
        // A blob holding fewer bytes than the buffer (a float constant of a
        // half or int8 layer) would be overrun.
        if (ArmBlobBytes(blob) < buffer_bytes) {
            return BlobTooSmall(blob, buffer->GetDataCount());
        }
        std::memcpy(data, buffer->data<char>(), static_cast<size_t>(buffer_bytes));
        return Status();
    }
    if (buffer->GetDataType() != DATA_TYPE_FLOAT) {
        LOGE("RawBuffer2ArmBlob:: unsupported buffer data type: %d\n", static_cast<int>(buffer->GetDataType()));
        return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: unsupported buffer data type");
    }
    const size_t batch = DimAt(desc.dims, 0);
    const size_t channel = DimAt(desc.dims, 1);
    const size_t plane = DimsVectorUtils::Count(desc.dims, 2);
    const size_t count = batch * channel * plane;
    if (static_cast<size_t>(buffer->GetDataCount()) < count) {
        LOGE("RawBuffer2ArmBlob:: buffer of %d bytes does not match its dims\n", buffer->GetBytesSize());
        return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: buffer size does not match its dims");
    }
    // Dims of fewer than two that hold fewer values than the buffer, as
    // refused when copied in order.
    if (desc.dims.size() < 2 && static_cast<size_t>(buffer->GetDataCount()) > count) {
        return BlobTooSmall(blob, buffer->GetDataCount());
    }
    if (desc.data_type == DATA_TYPE_HALF) {
        std::vector<half_float::half> halves(count);
        ConvertFromFloatToHalf(buffer->data<float>(), halves.data(), static_cast<int>(count));
        if (plain) {
            std::memcpy(data, halves.data(), count * sizeof(half_float::half));
        } else {
            PackHalfBlob(reinterpret_cast<half_float::half*>(data), halves.data(), batch, channel, plane);
        }
        return Status();
    }
    if (desc.data_type == DATA_TYPE_BFP16) {
        const std::vector<bfp16_struct> narrowed(buffer->data<float>(), buffer->data<float>() + count);
        if (plain) {
            std::memcpy(data, narrowed.data(), count * sizeof(bfp16_struct));
        } else {
            PackFloatBlob(reinterpret_cast<bfp16_struct*>(data), narrowed.data(), batch, channel, plane);
        }
        return Status();
    }
    if (desc.data_type == DATA_TYPE_FLOAT) {
        if (plain) {
            std::memcpy(data, buffer->data<float>(), count * sizeof(float));
        } else {
            PackFloatBlob(reinterpret_cast<float*>(data), buffer->data<float>(), batch, channel, plane);
        }
        return Status();
    }
    LOGE("RawBuffer2ArmBlob:: unsupported blob data type: %d\n", static_cast<int>(desc.data_type));
    return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: unsupported blob data type");
}

// Points a constant input at the acc's copy of it: its memory, and the
// device, data type, layout and dims it is kept in. The input keeps its name.
void PointAtArmConstant(Blob* input, Blob* constant) {
    input->SetHandle(constant->GetHandle());
    const BlobDesc& made = constant->GetBlobDesc();
    BlobDesc& input_desc = input->GetBlobDesc();
    input_desc.device_type = made.device_type;
    input_desc.data_type = made.data_type;
    input_desc.data_format = made.data_format;
    input_desc.dims = made.dims;
}

}  // namespace

ArmLayerAcc::~ArmLayerAcc() = default;

Status ArmLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                         const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A refusal only means the blob keeps its format (NCHW for the
    // accelerations registered for it); DoForward checks what it needs.
    AbstractLayerAcc::Init(context, param, resource, inputs, outputs);
    param_ = param;
    resource_ = resource;
    context_ = dynamic_cast<ArmContext*>(context);
    kernel_param_ = std::make_shared<ArmKernelParam>();
    FillKernelParam(inputs, outputs);
    return ReloadConstantBlobs(inputs, false);
}

Status ArmLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!kernel_param_) {
        kernel_param_ = std::make_shared<ArmKernelParam>();
    }
    FillKernelParam(inputs, outputs);
    return Status();
}

void ArmLayerAcc::FillKernelParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DimsVector none;
    const DimsVector& in = inputs.empty() ? none : inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs.empty() ? none : outputs[0]->GetBlobDesc().dims;
    kernel_param_->input_channel_r4 = RoundUp(DimAt(in, 1), 4);
    kernel_param_->input_channel_r8 = RoundUp(DimAt(in, 1), 8);
    kernel_param_->input_height = DimAt(in, 2);
    kernel_param_->input_width = DimAt(in, 3);
    kernel_param_->output_channel_r4 = RoundUp(DimAt(out, 1), 4);
    kernel_param_->output_channel_r8 = RoundUp(DimAt(out, 1), 8);
    kernel_param_->output_height = DimAt(out, 2);
    kernel_param_->output_width = DimAt(out, 3);
}

Status ArmLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(DoForward(inputs, outputs), KRN_OK);
    // The padding-lane rule (arm_util.h), kept here once for every kernel:
    // many map a function over whole blocks, and f(0) is not always 0.
    if (!KeepsPadLanesZero()) {
        for (Blob* blob : outputs) {
            ClearPaddingLanes(blob);
        }
    }
    return Status();
}

Status ArmLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status(KRNERR_LAYER_ERR, "DoForward not implement");
}

bool ArmLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_HALF || data_type == DATA_TYPE_INT8 ||
           data_type == DATA_TYPE_BFP16;
}

bool ArmLayerAcc::ComputesDataType(DataType data_type) {
    return DataTypeSupported(data_type);
}

bool ArmLayerAcc::KeepsPadLanesZero() const {
    return false;
}

bool ArmLayerAcc::UseNaiveConstantBlobs() {
    return false;
}

Status ArmLayerAcc::ConfigBuffer2ArmBlobDesc(BlobDesc& desc) {
    return Status();
}

std::vector<DataFormat> ArmLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    if (dims_size != 4) {
        return {};
    }
    switch (data_type) {
        case DATA_TYPE_FLOAT:
        case DATA_TYPE_BFP16:
            return {DATA_FORMAT_NC4HW4};
        case DATA_TYPE_HALF:
            return {DATA_FORMAT_NC8HW8};
        case DATA_TYPE_INT8:
            return {DATA_FORMAT_NHWC4};
        default:
            return {};
    }
}

Status ArmLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool only_flagged) {
    if (!constant_resource_) {
        return Status();
    }
    // Built on a copy: a failure leaves the acc's constant blobs as they were.
    auto const_blobs = constant_blob_map_;
    // The layout and type of the layer's data, from its last non-constant input.
    BlobDesc data_desc;
    data_desc.device_type = DEVICE_NAIVE;
    data_desc.data_type = DATA_TYPE_FLOAT;
    data_desc.data_format = DATA_FORMAT_AUTO;
    for (Blob* blob : inputs) {
        const BlobDesc& desc = blob->GetBlobDesc();
        if (constant_resource_->find(desc.name) == constant_resource_->end()) {
            data_desc.device_type = DEVICE_ARM;
            data_desc.data_type = desc.data_type;
            data_desc.data_format = desc.data_format;
        }
    }
    for (Blob* blob : inputs) {
        const std::string name = blob->GetBlobDesc().name;
        auto constant = constant_resource_->find(name);
        if (constant == constant_resource_->end()) {
            continue;
        }
        if (only_flagged && constant_resource_flag_ &&
            constant_resource_flag_->find(name) == constant_resource_flag_->end()) {
            // Its values stay loaded; the layer's shape step has described
            // the input by its buffer since, so it points at the copy again.
            auto kept = const_blobs.find(name);
            if (kept != const_blobs.end()) {
                PointAtArmConstant(blob, kept->second.get());
            }
            continue;
        }
        RawBuffer* buffer = constant->second.get();
        RawBuffer widened;
        if (buffer && buffer->GetDataType() == DATA_TYPE_HALF) {
            widened = ConvertHalfHandle(*buffer);
            widened.SetDataType(DATA_TYPE_FLOAT);
            widened.SetBufferDims(buffer->GetBufferDims());
            buffer = &widened;
        }
        std::shared_ptr<Blob> const_blob;
        auto kept = const_blobs.find(name);
        if (kept != const_blobs.end()) {
            const_blob = kept->second;
        }
        BlobDesc desc = data_desc;
        RETURN_ON_NEQ(UseNaiveConstantBlobs() ? RawBuffer2Blob(buffer, const_blob)
                                              : RawBuffer2ArmBlob(buffer, const_blob, desc),
                      KRN_OK);
        const_blob->SetFlag(DATA_FLAG_CHANGE_NEVER);
        const_blobs[name] = const_blob;
        PointAtArmConstant(blob, const_blob.get());
    }
    constant_blob_map_ = const_blobs;
    return Status();
}

Status ArmLayerAcc::RawBuffer2ArmBlob(RawBuffer* buffer, std::shared_ptr<Blob>& blob, BlobDesc& desc) {
    if (!buffer) {
        LOGE("RawBuffer2ArmBlob:: buffer is null \n");
        return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: buffer is null");
    }
    const int bytes = buffer->GetBytesSize();
    BlobDesc made = desc;
    made.device_type = DEVICE_ARM;
    made.dims = buffer->GetBufferDims();
    // No non-constant input gave a layout: pack as the float data would be.
    if (made.data_format == DATA_FORMAT_AUTO) {
        made.data_format = DATA_FORMAT_NC4HW4;
    }
    ConfigBuffer2ArmBlobDesc(made);
    // Eight-byte words (an int64 shape) are copied in order as they are: a
    // blob of the layer's four-byte type would not hold them.
    if (buffer->GetDataType() == DATA_TYPE_INT64) {
        made.data_type = DATA_TYPE_INT64;
    }
    // Kept only at the dims a new blob would have: one of as many values and
    // other dims is packed otherwise.
    if (!blob || blob->GetBlobDesc().dims != made.dims) {
        desc = made;
        const int64_t dims_count = DimsVectorUtils::CheckedCount(desc.dims);
        if (bytes > 0 && desc.dims.size() >= 2 && dims_count != buffer->GetDataCount()) {
            LOGE("RawBuffer2ArmBlob:: buffer of %d bytes does not match its dims\n", bytes);
            return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: buffer size does not match its dims");
        }
        blob = std::make_shared<Blob>(desc, bytes > 0);
    }
    if (bytes <= 0) {
        return Status();
    }
    if (!blob->GetHandle().base) {
        LOGE("RawBuffer2ArmBlob:: blob has no memory\n");
        return Status(KRNERR_PARAM_ERR, "RawBuffer2ArmBlob:: blob has no memory");
    }
    return FillArmBlob(buffer, blob.get());
}

}  // namespace krni
