/*
 * Converts data between a Metal blob and a Mat by running a compute kernel, in either direction.
 * The public methods store the parameters and pass a wait mode to ConvertToMatCommon or
 * ConvertFromMatCommon. These call Prepare to check the arguments, choose a texture or buffer for
 * the mat's data, and give Encode a function that binds it; Encode dispatches, commits and waits.
 * Members such as param_, record_ and kernel_name_ carry state between these steps, so conversions
 * on one converter must not overlap.
 */
#include "krn/device/metal/metal_blob_converter.h"

#include <climits>
#include <cstring>
#include <typeinfo>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_texture.h"

namespace krni {

namespace {

// The other mode passed in this file, 2, waits only until the command buffer is scheduled.
constexpr int kWaitCompleted = 1;

Status ConverterBlobNil(bool mat_to_blob) {
    if (mat_to_blob) {
        LOGE("Error: output_blob is nil or not instance of Blob*\n");
        return Status(KRNERR_COMMAND_QUEUE, "output_blob is nil or not instance of Blob*");
    }
    LOGE("Error: input_blob is nil or not instance of Blob*\n");
    return Status(KRNERR_COMMAND_QUEUE, "input_blob is nil or not instance of Blob*");
}

Status ConverterTextureInvalid(bool mat_to_blob) {
    return Status(KRNERR_COMMAND_QUEUE, mat_to_blob ? "input mat's texture is invalid, wrong size or pixel format"
                                                    : "output mat's texture is invalid, wrong size or pixel format");
}

std::shared_ptr<MTLBuffer> ConverterBlobBuffer(Blob* blob) {
    return mtl_standin::Bridge<MTLBuffer>(blob->GetHandle().base);
}

// Bytes of the mat a conversion of the record's blob touches.
NSUInteger ConverterMatBytes(MatType type, const MetalBlobConvertParams& record) {
    // Both factors are widened before the multiplication, so the product is not computed in int.
    const NSUInteger pixels = static_cast<NSUInteger>(record.batch) * static_cast<NSUInteger>(record.size);
    switch (type) {
        case N8UC3:
            return pixels * 3;
        case N8UC4:
            return pixels * 4;
        default:
            // Tensor mats have `channel` values per position, of 2 bytes for RESERVED_BFP16_TEST
            // and 4 otherwise. Example: batch 1, size 4 and channel 3 need 24 or 48 bytes.
            return pixels * static_cast<NSUInteger>(record.channel) * (type == RESERVED_BFP16_TEST ? 2 : 4);
    }
}

// The texture of a Metal N8UC4 mat: W x (batch * H), BGRA8 or RGBA8.
Status ConverterMatTexture(const Mat& image, const MetalBlobConvertParams& record, bool mat_to_blob,
                           std::shared_ptr<MTLTexture>* texture) {
    *texture = mtl_standin::Bridge<MTLTexture>(image.GetData());
    const MTLTexture* t = texture->get();
    // Batches are stacked vertically: for batch 2 of 640 x 480 images the texture must be exactly
    // 640 wide and 960 high.
    if (!t || t->width() != static_cast<NSUInteger>(record.width) ||
        t->height() != static_cast<NSUInteger>(record.batch) * static_cast<NSUInteger>(record.height) ||
        (t->pixelFormat() != MTLPixelFormatBGRA8Unorm && t->pixelFormat() != MTLPixelFormatRGBA8Unorm)) {
        return ConverterTextureInvalid(mat_to_blob);
    }
    return Status();
}

// The buffer of a Metal tensor mat, holding at least `bytes`.
Status ConverterMatBuffer(const Mat& image, NSUInteger bytes, std::shared_ptr<MTLBuffer>* buffer) {
    *buffer = mtl_standin::Bridge<MTLBuffer>(image.GetData());
    if (!*buffer) {
        return Status(KRNERR_NULL_PARAM, "input/output mat is null");
    }
    // Only a lower bound: a larger buffer is accepted, and the conversion works from its start.
    if ((*buffer)->length() < bytes) {
        LOGE("metal mat buffer of %lu bytes, the blob needs %lu\n", static_cast<unsigned long>((*buffer)->length()),
             static_cast<unsigned long>(bytes));
        return Status(KRNERR_PARAM_ERR, "mat size does not match the blob");
    }
    return Status();
}

}  // namespace

MetalBlobConverterAcc::MetalBlobConverterAcc(Blob* blob) : BlobConverterAcc(blob) {
    std::shared_ptr<MTLBuffer> buffer = blob ? ConverterBlobBuffer(blob) : nullptr;
    // Using the blob's own device keeps temporary buffers on the device that holds the blob. A
    // null blob is tolerated here and reported by Prepare at conversion time.
    device_ = buffer ? buffer->device() : KRNMetalDeviceImpl::sharedDevice();
}

MetalBlobConverterAcc::~MetalBlobConverterAcc() = default;

Status MetalBlobConverterAcc::ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) {
    // Stored before the common path starts, because Prepare reads param_ from the member.
    param_ = param;
    return ConvertToMatCommon(image, blob_, command_queue, kWaitCompleted);
}

Status MetalBlobConverterAcc::ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    param_ = param;
    // Returns once the work is scheduled, except for host mats, where ConvertToMatCommon still
    // waits for completion before it copies.
    return ConvertToMatCommon(image, blob_, command_queue, 2);
}

Status MetalBlobConverterAcc::ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) {
    param_ = param;
    return ConvertFromMatCommon(image, blob_, command_queue, kWaitCompleted);
}

Status MetalBlobConverterAcc::ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    param_ = param;
    return ConvertFromMatCommon(image, blob_, command_queue, 2);
}

// Checks the arguments and sets up what Encode needs; nothing may be encoded unless it returns OK.
// An empty blob also returns OK but sets `empty`, and the caller must then stop without encoding.
Status MetalBlobConverterAcc::Prepare(Mat& image, Blob* blob, void* command_queue, int wait_mode, bool mat_to_blob,
                                      std::shared_ptr<KRNMMetalContextImpl>* context_object, bool* empty) {
    const DeviceType device_type = image.GetDeviceType();
    const MatType mat_type = image.GetMatType();
    if (!CheckDeviceAndMat(device_type, mat_type) || (mat_type == N8UC3 && device_type == DEVICE_METAL)) {
        if (mat_to_blob) {
            LOGE("GetDeviceType: %d GetMatType: %d\n", static_cast<int>(device_type), static_cast<int>(mat_type));
        }
        return Status(KRNERR_INST_ERR, "input_mat.GetDeviceType() or.GetMatType() is invalid");
    }
    // The pointer is cast back without a check below, so it must have been made from a
    // KRNMetalCommandQueueImpl pointer, not from a pointer to one of its base classes.
    if (!command_queue) {
        return Status(KRNERR_COMMAND_QUEUE, "command queue is nil");
    }
    *context_object = static_cast<KRNMetalCommandQueueImpl*>(command_queue)->metalContextImpl();
    if (!*context_object) {
        LOGE("MetalContext context_object is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalContext context_object is nil");
    }
    // In the other mode nothing is committed here. Earlier work then stays in the current buffer,
    // ahead of the conversion's encoder, and Encode commits both together.
    if (wait_mode == kWaitCompleted) {
        // What was encoded before the conversion goes first.
        (*context_object)->commit(true);
    }
    // Subclasses (the int8 blob) carry data this converter does not know.
    if (!blob || typeid(*blob) != typeid(Blob) || !ConverterBlobBuffer(blob)) {
        return ConverterBlobNil(mat_to_blob);
    }
    // Checked before any record is computed from the dims.
    const int64_t count = DimsVectorUtils::CheckedCount(blob->GetBlobDesc().dims);
    if (count < 0 || count > INT_MAX) {
        LOGE("blob dims are invalid: %s\n", blob->GetBlobDesc().description().c_str());
        return Status(KRNERR_PARAM_ERR, "blob dims are invalid");
    }
    // The pipeline step still runs, so its errors are reported for an empty blob too. The test for
    // null mat data comes later, so an empty blob may go with a mat that has no data.
    if (count == 0) {
        *empty = true;
        return AllocateComputePipeline(param_, &image, blob, mat_to_blob, command_queue);
    }
    if (!image.GetData()) {
        return Status(KRNERR_NULL_PARAM, "input/output mat is null");
    }
    RETURN_ON_NEQ(AllocateBufferParam(param_, &image, blob, mat_to_blob), KRN_OK);
    return AllocateComputePipeline(param_, &image, blob, mat_to_blob, command_queue);
}

// Runs the prepared kernel over the grid and submits it. `bind` is called only after the pipeline
// is set, and before this function returns, so it may capture the caller's locals by reference.
template <typename Bind>
Status MetalBlobConverterAcc::Encode(const std::shared_ptr<KRNMMetalContextImpl>& context_object, bool mat_to_blob,
                                     bool image_grid, int wait_mode, Bind&& bind) {
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (!encoder) {
        if (mat_to_blob) {
            LOGE("ERROR: ConvertFromMatCommon cannot allocate new encoder\n");
            return Status(KRNERR_PARAM_ERR, "ConvertFromMatCommon cannot allocate new encoder");
        }
        LOGE("ERROR: ConvertToMatCommon cannot allocate new encoder\n");
        return Status(KRNERR_PARAM_ERR, "ConvertToMatCommon cannot allocate new encoder");
    }
    MetalBandwidth bandwidth;
    // A failure is kept in `status` and not returned at once, because the encoder must still be
    // ended below.
    Status status = context_object->load(kernel_name_, encoder, &bandwidth);
    const NSUInteger t = bandwidth.thread_execution_width;
    // t is the divisor in the group counts that follow.
    if (status == KRN_OK && t == 0) {
        status = Status(KRNERR_COMMAND_QUEUE, "dispatch threads or threadsPerGroup is invalid");
    }
    if (status == KRN_OK) {
        bind(*encoder);
        const NSUInteger batch = static_cast<NSUInteger>(record_.batch);
        MTLSize groups, threads;
        // One thread per pixel, with rows cut into groups of t. A width of 100 with t = 32 gives
        // (100 + 31) / 32 = 4 groups per row, so the last group reaches past the row's end.
        if (image_grid) {
            groups = MTLSizeMake((static_cast<NSUInteger>(record_.width) + t - 1) / t,
                                 static_cast<NSUInteger>(record_.height), 1);
            threads = MTLSizeMake(t, 1, 1);
        } else {
            const NSUInteger plane = static_cast<NSUInteger>(record_.size);
            const NSUInteger slice = static_cast<NSUInteger>(record_.slice);
            // An NCHW blob is walked channel by channel, other formats slice by slice.
            const NSUInteger rows = blob_format_ == DATA_FORMAT_NCHW ? static_cast<NSUInteger>(record_.channel) : slice;
            // Chooses the axis that the t threads of a group run along. With t = 32, plane 100 and
            // slice 16 give 4 groups of 32 x 1 per row. With plane 1, slice 16 and 64 NCHW
            // channels, the groups turn to 1 x 32 and 2 of them cover the channels.
            if (plane > slice) {
                groups = MTLSizeMake((plane + t - 1) / t, rows, batch);
                threads = MTLSizeMake(t, 1, 1);
            } else {
                groups = MTLSizeMake(plane, (rows + t - 1) / t, batch);
                threads = MTLSizeMake(1, t, 1);
            }
        }
        encoder->dispatchThreadgroups(groups, threads);
    }
    // Ended on every path: the command buffer hands out no other encoder
    // while this one is open.
    encoder->endEncoding();
    if (status != KRN_OK) {
        return status;
    }
    // Fetched before the commit, which replaces the context's current buffer with a fresh one.
    // Fetched afterwards, the wait below would be on the wrong buffer.
    std::shared_ptr<MTLCommandBuffer> command_buffer = context_object->commandBuffer();
    context_object->commit(true);
    if (!command_buffer) {
        return Status();
    }
    if (wait_mode == kWaitCompleted) {
        command_buffer->waitUntilCompleted();
    } else {
        // The GPU may still be running after this, so the status test below can miss a later
        // failure. The commit also put the buffer on the context's waiting list, where
        // waitUntilCompleted can report it.
        command_buffer->waitUntilScheduled();
    }
    if (command_buffer->status() == MTLCommandBufferStatusError) {
        std::shared_ptr<NSError> error = command_buffer->error();
        LOGE("Error: %s\n", error ? error->localizedDescription().c_str() : "metal command buffer failed");
        return Status(KRNERR_COMMAND_QUEUE, "metal command buffer failed");
    }
    return Status();
}

// Binds the arguments shared by the kernels that use a buffer for the mat; the callers fill slots
// 0 and 1 themselves. Image kernels take only the parameter record, while tensor kernels also take
// scale and bias.
void MetalBlobConverterAcc::BindRecords(MTLComputeCommandEncoder& encoder, bool image) {
    encoder.setBuffer(buffer_param_, 0, 2);
    if (image) {
        return;
    }
    encoder.setBuffer(buffer_scale_, 0, 3);
    encoder.setBuffer(buffer_bias_, 0, 4);
    if (kernel_name_ == "data_converter_nc4hw4_2_nchw_int322float_v2") {
        // setBytes copies the value into the command stream, so no buffer has to be kept for it.
        encoder.setBytes(&blob_format_, sizeof(blob_format_), 5);
    }
}

Status MetalBlobConverterAcc::ConvertToMatCommon(Mat& image, Blob* blob, void* command_queue, int wait_mode) {
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    bool empty = false;
    RETURN_ON_NEQ(Prepare(image, blob, command_queue, wait_mode, false, &context_object, &empty), KRN_OK);
    if (empty) {
        return Status();
    }
    const BlobHandle handle = blob->GetHandle();
    const std::shared_ptr<MTLBuffer> blob_buffer = ConverterBlobBuffer(blob);
    const MatType mat_type = image.GetMatType();
    const bool on_metal = image.GetDeviceType() == DEVICE_METAL;

    // Only this case writes to a texture. An N8UC4 mat in host memory goes through a plain buffer
    // further down.
    if (mat_type == N8UC4 && on_metal) {
        std::shared_ptr<MTLTexture> texture;
        RETURN_ON_NEQ(ConverterMatTexture(image, record_, false, &texture), KRN_OK);
        return Encode(context_object, false, true, wait_mode, [&](MTLComputeCommandEncoder& encoder) {
            encoder.setTexture(texture, 0);
            // The offset is needed because a blob's data may begin inside its buffer.
            encoder.setBuffer(blob_buffer, handle.bytes_offset, 0);
            encoder.setBuffer(buffer_param_, 0, 1);
        });
    }

    const bool image_mat = mat_type == N8UC3 || mat_type == N8UC4;
    // Sizes the temporary buffer, the check of a Metal mat and the final copy, so the three agree.
    const NSUInteger bytes = ConverterMatBytes(mat_type, record_);
    std::shared_ptr<MTLBuffer> destination;
    if (on_metal) {
        RETURN_ON_NEQ(ConverterMatBuffer(image, bytes, &destination), KRN_OK);
    } else {
        // Shared storage lets the CPU read the result through contents() without a further GPU
        // copy.
        destination = device_->newBufferWithLength(bytes, MTLResourceStorageModeShared);
        if (!destination) {
            return Status(KRNERR_COMMAND_QUEUE, "tmp_buffer is nil");
        }
    }
    // Host memory is filled from the buffer, so the data must be there first.
    RETURN_ON_NEQ(Encode(context_object, false, image_mat, on_metal ? wait_mode : kWaitCompleted,
                         [&](MTLComputeCommandEncoder& encoder) {
                             // The destination comes first in both directions: here the mat is in
                             // slot 0 and the blob in slot 1, while ConvertFromMatCommon swaps
                             // them.
                             encoder.setBuffer(destination, 0, 0);
                             encoder.setBuffer(blob_buffer, handle.bytes_offset, 1);
                             BindRecords(encoder, image_mat);
                         }),
                  KRN_OK);
    if (!on_metal) {
        std::memcpy(image.GetData(), destination->contents(), bytes);
    }
    return Status();
}

// Fills the blob from the mat. Host data is copied into a texture or buffer before encoding, so
// the caller may reuse its memory on return, even in async mode.
Status MetalBlobConverterAcc::ConvertFromMatCommon(Mat& image, Blob* blob, void* command_queue, int wait_mode) {
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    bool empty = false;
    RETURN_ON_NEQ(Prepare(image, blob, command_queue, wait_mode, true, &context_object, &empty), KRN_OK);
    if (empty) {
        return Status();
    }
    const BlobHandle handle = blob->GetHandle();
    const std::shared_ptr<MTLBuffer> blob_buffer = ConverterBlobBuffer(blob);
    const MatType mat_type = image.GetMatType();
    const bool on_metal = image.GetDeviceType() == DEVICE_METAL;

    // Unlike the other direction, N8UC4 goes through a texture for host mats as well.
    if (mat_type == N8UC4) {
        std::shared_ptr<MTLTexture> texture;
        if (on_metal) {
            RETURN_ON_NEQ(ConverterMatTexture(image, record_, true, &texture), KRN_OK);
        } else {
            // The images stacked in one texture, uploaded at encoding time so
            // that no reference to host memory is kept.
            const NSUInteger w = static_cast<NSUInteger>(record_.width);
            const NSUInteger rows = static_cast<NSUInteger>(record_.batch) * static_cast<NSUInteger>(record_.height);
            // Held in a member, so it outlives this call, which can return before the GPU is done.
            // The next host upload replaces it.
            upload_mat_ = std::make_shared<Mat>(DEVICE_METAL, N8UC4,
                                                DimsVector{1, 4, static_cast<int>(rows), static_cast<int>(w)});
            texture = mtl_standin::Bridge<MTLTexture>(upload_mat_->GetData());
            if (!texture) {
                LOGE("Error: newTextureWithDescriptor return nil\n");
                return Status(KRNERR_COMMAND_QUEUE, "newTextureWithDescriptor return nil");
            }
            // The host rows must be tightly packed at 4 bytes a pixel: a width of 640 means 2560
            // bytes per row.
            if (!texture->replaceRegion(MTLRegionMake2D(0, 0, w, rows), 0, image.GetData(), w * 4)) {
                return ConverterTextureInvalid(true);
            }
        }
        return Encode(context_object, true, true, wait_mode, [&](MTLComputeCommandEncoder& encoder) {
            encoder.setTexture(texture, 0);
            encoder.setBuffer(blob_buffer, handle.bytes_offset, 0);
            encoder.setBuffer(buffer_param_, 0, 1);
        });
    }

    // N8UC4 has already returned above, so N8UC3 is the only image type left.
    const bool image_mat = mat_type == N8UC3;
    const NSUInteger bytes = ConverterMatBytes(mat_type, record_);
    std::shared_ptr<MTLBuffer> source;
    if (on_metal) {
        RETURN_ON_NEQ(ConverterMatBuffer(image, bytes, &source), KRN_OK);
    } else {
        // Copies the host bytes at once, so the wait mode needs no change here as it does when
        // reading back.
        source = device_->newBufferWithBytes(image.GetData(), bytes, MTLResourceStorageModeShared);
        if (!source) {
            return Status(KRNERR_COMMAND_QUEUE, "tmp_buffer is nil");
        }
    }
    return Encode(context_object, true, image_mat, wait_mode, [&](MTLComputeCommandEncoder& encoder) {
        encoder.setBuffer(blob_buffer, handle.bytes_offset, 0);
        encoder.setBuffer(source, 0, 1);
        BindRecords(encoder, image_mat);
    });
}

// Makes a separate converter per call, so converters made here share no parameters or records.
std::shared_ptr<BlobConverterAcc> MetalBlobConverterAccCreater::CreateBlobConverterAcc(Blob* blob) {
    return std::make_shared<MetalBlobConverterAcc>(blob);
}

// The platform wraps registration in an autorelease pool; nothing here is
// autoreleased.
static TypeBlobConverterAccRegister<MetalBlobConverterAccCreater> g_blob_converter_Metal(DEVICE_METAL);

}  // namespace krni
