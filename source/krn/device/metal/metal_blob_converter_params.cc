// The Metal blob converter's record, per-channel buffers and kernel choice.

#include <cstddef>
#include <typeinfo>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_blob_converter.h"
#include "krn/device/metal/metal_layer_acc_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_device.h"

namespace krni {

namespace {

// These types take per-channel scale and bias buffers in AllocateBufferParam; the 8-bit image
// types use the record's four lanes instead.
bool IsTensorMatType(MatType type) {
    return type == NCHW_FLOAT || type == NC_INT32 || type == RESERVED_BFP16_TEST;
}

// Blob element types the "ftype" kernels serve.
bool IsFtype(DataType type) {
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF;
}

// The kernel of one conversion, or "" when none serves it. `on_metal`: the
// mat lives on the Metal device.
const char* ConverterKernel(MatType mat_type, bool mat_to_blob, DataFormat format, DataType type, bool on_metal) {
    // A blob in neither layout leaves both flags false and ends in the empty name, whatever the
    // mat type.
    const bool packed = format == DATA_FORMAT_NC4HW4;
    const bool plain = format == DATA_FORMAT_NCHW;
    const bool ftype = IsFtype(type);
    const bool int32 = type == DATA_TYPE_INT32;
    switch (mat_type) {
        case N8UC3:
            if (packed && ftype) {
                return mat_to_blob ? "image_converter_buffer_bgr_2_buffer_nc4hw4"
                                   : "image_converter_buffer_nc4hw4_2_buffer_bgr";
            }
            return "";
        case N8UC4:
            // The mat's device is not consulted in this direction: a host N8UC4 mat gets the same
            // texture kernel as one on the Metal device, so the kernel's input must be a texture
            // either way.
            if (mat_to_blob) {
                if (packed && ftype) return "image_converter_texture_bgra8888_2_buffer_nc4hw4";
                if (plain && type == DATA_TYPE_FLOAT) return "image_converter_texture_bgra8888_2_buffer_nchw_f";
                return "";
            }
            // Blob to mat does depend on the device: a Metal mat is written as a texture, a host
            // mat through a buffer of BGRA bytes.
            if (packed && ftype) {
                return on_metal ? "image_converter_buffer_nc4hw4_2_texture_bgra8888"
                                : "image_converter_buffer_nc4hw4_2_buffer_bgra";
            }
            // Only a texture can be written from a plain blob. For a host N8UC4 mat the name stays
            // empty, so ConvertsToMat answers false for an NCHW blob.
            if (plain && type == DATA_TYPE_FLOAT && on_metal) return "image_converter_buffer_nchw_f_2_texture_bgra8888";
            return "";
        case NCHW_FLOAT:
            if (mat_to_blob) {
                if (packed && ftype) return "data_converter_nchw_2_nc4hw4_float_v2";
                if (plain && ftype) return "data_converter_nchw_float2ftype";
                return "";
            }
            // One kernel reads both layouts here, so the name alone does not tell it which one it
            // has. That is why AllocateComputePipeline also stores the blob's format.
            if ((packed || plain) && int32) return "data_converter_nc4hw4_2_nchw_int322float_v2";
            if (packed && ftype) return "data_converter_nc4hw4_2_nchw_float_v2";
            if (plain && ftype) return "data_converter_nchw_ftype2float";
            return "";
        case RESERVED_BFP16_TEST:
            if (!ftype) return "";
            if (mat_to_blob) {
                if (packed) return "data_converter_nchw_2_nc4hw4_half_v2";
                if (plain) return "data_converter_nchw_half2ftype";
                return "";
            }
            if (packed) return "data_converter_nc4hw4_2_nchw_half_v2";
            if (plain) return "data_converter_nchw_ftype2half";
            return "";
        case NC_INT32:
            if (!int32) return "";
            // A plain int32 blob uses the same kernel in both directions; only the packed layout
            // needs one for each.
            if (plain) return "data_converter_nchw_int";
            if (packed) {
                return mat_to_blob ? "data_converter_nchw_2_nc4hw4_int32_v2" : "data_converter_nc4hw4_2_nchw_int32_v2";
            }
            return "";
        default:
            return "";
    }
}

// The record's four lanes from a scale or bias list: with three values the
// fourth lane keeps `rest`, with fewer all four do.
void FillLanes(const std::vector<float>& values, float factor, float rest, float lanes[4]) {
    if (values.size() < 3) {
        return;
    }
    for (size_t k = 0; k < 4; ++k) {
        // The factor applies to listed values, not to rest: scales {2, 3, 4} with factor 255 and
        // rest 1 give 510, 765, 1020, 1. Values after the fourth are ignored.
        lanes[k] = k < values.size() ? values[k] * factor : rest;
    }
}

// A per-channel buffer of the list's first `channels` floats, kept while the
// values are the same.
Status RefreshChannelBuffer(MTLDevice& device, const std::vector<float>& list, size_t channels,
                            std::shared_ptr<MTLBuffer>* buffer, std::vector<float>* held, const char* nil_text) {
    // The list must hold at least `channels` values, or this range runs past its end;
    // AllocateBufferParam checks that before calling.
    std::vector<float> wanted(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(channels));
    // Comparing whole vectors also catches a changed channel count, since vectors of different
    // sizes are unequal. A NaN differs from itself, so a list holding one is uploaded again on
    // every call.
    if (!*buffer || *held != wanted) {
        // Buffer and held values are dropped together before the allocation. If it fails, both
        // stay empty and the next call tries again instead of matching values that no buffer
        // holds.
        buffer->reset();
        held->clear();
        *buffer = device.newBufferWithBytes(wanted.data(), wanted.size() * sizeof(float),
                                            MTLResourceCPUCacheModeWriteCombined);
        if (*buffer) {
            *held = std::move(wanted);
        }
    }
    if (!*buffer) {
        return Status(KRNERR_INVALID_SIZE, nil_text);
    }
    return Status();
}

}  // namespace

// Only the sizes are set. The lanes keep the record's initial values, which is what FillLanes
// leaves in place for a short list.
MetalBlobConvertParams GetMetalBlobConvertParams(const DimsVector& dims) {
    const MetalShape shape = GetMetalShape(dims);
    MetalBlobConvertParams record;
    record.width = shape.width;
    record.height = shape.height;
    record.size = shape.size;
    record.channel = shape.channel;
    record.slice = shape.slice;
    record.batch = shape.batch;
    return record;
}

// Device and type are tested independently, so passing does not mean that a kernel exists for the
// pair; ConverterKernel decides that from the blob as well.
bool MetalBlobConverterAcc::CheckDeviceAndMat(DeviceType device_type, MatType mat_type) {
    const bool device = device_type == DEVICE_NAIVE || device_type == static_cast<DeviceType>(0x10) ||
                        device_type == DEVICE_ARM || device_type == DEVICE_METAL;
    const bool type = mat_type == N8UC3 || mat_type == N8UC4 || mat_type == NCHW_FLOAT || mat_type == NC_INT32 ||
                      mat_type == RESERVED_BFP16_TEST;
    return device && type;
}

// Asks the same table as AllocateComputePipeline, with the mat taken as host memory, so the answer
// agrees with the kernel a later conversion would find. Without a blob the answer is false.
bool MetalBlobConverterAcc::ConvertsToMat(MatType mat_type) {
    if (!blob_ || !CheckDeviceAndMat(DEVICE_NAIVE, mat_type)) {
        return false;
    }
    const BlobDesc& desc = blob_->GetBlobDesc();
    return ConverterKernel(mat_type, false, desc.data_format, desc.data_type, false)[0] != '\0';
}

// The typeid test demands exactly Blob, so every subclass is refused. The null test has to come
// first, because typeid needs an object to inspect.
bool MetalBlobConverterAcc::ConvertsFromMat(MatType mat_type) {
    // The int8 blob carries scales this converter does not read.
    if (!blob_ || !CheckDeviceAndMat(DEVICE_NAIVE, mat_type) || typeid(*blob_) != typeid(Blob)) {
        return false;
    }
    const BlobDesc& desc = blob_->GetBlobDesc();
    return ConverterKernel(mat_type, true, desc.data_format, desc.data_type, false)[0] != '\0';
}

// Builds the record locally, adds either channel buffers or lanes depending on the mat type, then
// uploads it. Both image and blob must be non-null.
Status MetalBlobConverterAcc::AllocateBufferParam(MatConvertParam param, Mat* image, Blob* blob, bool mat_to_blob) {
    MetalBlobConvertParams record = GetMetalBlobConvertParams(blob->GetBlobDesc().dims);
    record.reverse_channel = param.reverse_channel ? 1 : 0;

    const MatType mat_type = image->GetMatType();
    if (IsTensorMatType(mat_type)) {
        const size_t channels = static_cast<size_t>(record.channel);
        // Longer lists are accepted and only their first values used: four scales serve a
        // three-channel blob, two do not.
        if (param.scale.size() < channels || param.bias.size() < channels) {
            LOGE("invalid scale or bias shape: %d scales, %d biases, %d channels\n", static_cast<int>(param.scale.size()),
                 static_cast<int>(param.bias.size()), record.channel);
            return Status(KRNERR_INVALID_SIZE, "invalid scale or bias shape!");
        }
        // Rebuilt when the values change: a converter serves every call of
        // its blob, with whatever parameters each call brings.
        RETURN_ON_NEQ(
            RefreshChannelBuffer(*device_, param.scale, channels, &buffer_scale_, &scale_values_, "buffer scale is nil"),
            KRN_OK);
        RETURN_ON_NEQ(
            RefreshChannelBuffer(*device_, param.bias, channels, &buffer_bias_, &bias_values_, "buffer bias is nil"),
            KRN_OK);
    } else if (mat_type == N8UC3 || mat_type == N8UC4) {
        // Textures are read and written normalised to [0, 1]; the factors keep
        // the rule on the 0-255 scale.
        float scale_factor = 1.0f, bias_factor = 1.0f;
        // The texture yields v / 255, so the scale takes the 255 back and the bias stays as given.
        // Byte 128 with scale 0.5 and bias -10 gives 128/255 * 127.5 - 10 = 54.
        if (mat_type == N8UC4 && mat_to_blob) {
            scale_factor = 255.0f;
        } else if (mat_type == N8UC4 && image->GetDeviceType() == DEVICE_METAL) {
            // Here the whole result must land in [0, 1], so scale and bias both shrink. Blob value
            // 54 with scale 2 and bias 20 is 128 on the byte scale and is written as 128/255,
            // about 0.502.
            scale_factor = 1.0f / 255.0f;
            bias_factor = 1.0f / 255.0f;
        }
        // For a three-value list the rests 1 and 0 let the fourth channel through without scaling
        // or offset.
        FillLanes(param.scale, scale_factor, 1.0f, record.scale);
        FillLanes(param.bias, bias_factor, 0.0f, record.bias);
    }

    buffer_param_.reset();
    // The bytes are copied into a new buffer on each call, so a record that the GPU may still be
    // reading for an earlier asynchronous conversion is not overwritten.
    buffer_param_ = device_->newBufferWithBytes(&record, sizeof(record), MTLResourceCPUCacheModeWriteCombined);
    if (!buffer_param_) {
        return Status(KRNERR_INVALID_SIZE, "buffer param is nil");
    }
    record_ = record;
    return Status();
}

// Settles only the kernel's name and the blob format and keeps them in members; no pipeline object
// is created here.
Status MetalBlobConverterAcc::AllocateComputePipeline(MatConvertParam param, Mat* image, Blob* blob, bool mat_to_blob,
                                                      void* command_queue) {
    if (!command_queue) {
        return Status(KRNERR_COMMAND_QUEUE, "command queue is nil");
    }
    // The cast is unchecked: the pointer must be a KRNMetalCommandQueueImpl passed as void*, as
    // MetalContext::GetCommandQueue hands it out.
    std::shared_ptr<KRNMMetalContextImpl> context_object =
        static_cast<KRNMetalCommandQueueImpl*>(command_queue)->metalContextImpl();
    if (!context_object || !context_object->library()) {
        return Status(KRNERR_INVALID_SIZE, "metal library is nil");
    }
    const BlobDesc& desc = blob->GetBlobDesc();
    // Indices are not floats: as on the CPU device, an int32 blob takes them
    // from an NC_INT32 mat only.
    if (mat_to_blob && desc.data_type == DATA_TYPE_INT32 && image->GetMatType() == NCHW_FLOAT) {
        LOGE("blob %s holds int32 values: it takes an NC_INT32 mat, not float values\n", desc.name.c_str());
        return Status(KRNERR_PARAM_ERR, "an int32 blob takes an NC_INT32 mat");
    }
    const char* kernel = ConverterKernel(image->GetMatType(), mat_to_blob, desc.data_format, desc.data_type,
                                         image->GetDeviceType() == DEVICE_METAL);
    if (kernel[0] == '\0') {
        LOGE("mat converter func not found: mat type %d, blob format %d, blob type %d, mat device %d, %s\n",
             static_cast<int>(image->GetMatType()), static_cast<int>(desc.data_format),
             static_cast<int>(desc.data_type), static_cast<int>(image->GetDeviceType()),
             mat_to_blob ? "mat to blob" : "blob to mat");
        return Status(KRNERR_INVALID_SIZE, "mat converter func not found");
    }
    // Stored only after every check has passed, so a refused call leaves the previous choice in
    // place.
    kernel_name_ = kernel;
    blob_format_ = static_cast<int32_t>(desc.data_format);
    return Status();
}

}  // namespace krni
