/*
 * Runs image and tensor operations on Metal GPU objects and moves mats between host memory and the
 * GPU. A working operation checks its mats, finds the device, writes a parameter record, loads a
 * kernel as the current pipeline, and then hands a binding callback to Encode, which dispatches
 * and commits it. The device, the records and the current pipeline are members shared by these
 * steps, so the order matters: a record buffer needs the device, and the grid size is often read
 * back from the record. Copies go through a shared staging buffer and wait for the GPU, except a
 * host N8UC4 image, which is written straight into the texture. The other dispatches return after
 * the commit.
 */
#include "krn/device/metal/metal_mat_converter.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_command_queue_impl.h"
#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_texture.h"

namespace krni {

namespace {

// Used here for mat and device combinations, for mat sizes below 1 and for operations this device
// does not offer.
Status MatRefuse(const char* message) {
    return Status(KRNERR_PARAM_ERR, message);
}

// Covers a nil queue and also what fails around it: a mat without its GPU object, no staging
// buffer, a bad grid, or failed GPU work.
Status MatCommandQueue(const char* message) {
    return Status(KRNERR_COMMAND_QUEUE, message);
}

Status MatInvalid(const char* message) {
    return Status(KRNERR_INVALID_SIZE, message);
}

bool IsMetal(DeviceType type) {
    return type == DEVICE_METAL;
}

// Both of these device types count as plain CPU memory: the copies pass GetData() of such a mat
// directly to memcpy, newBufferWithBytes or replaceRegion.
bool IsHost(DeviceType type) {
    return type == DEVICE_NAIVE || type == DEVICE_ARM;
}

// For a Metal mat GetData() stands for a GPU object, not pixel bytes, so it must go through this
// bridge and must not be dereferenced. Callers test the result for null before binding it.
std::shared_ptr<MTLTexture> TextureOf(const Mat& mat) {
    return mtl_standin::Bridge<MTLTexture>(mat.GetData());
}

std::shared_ptr<MTLBuffer> BufferOf(const Mat& mat) {
    return mtl_standin::Bridge<MTLBuffer>(mat.GetData());
}

// Byte counts of a staging buffer, refused past what a buffer length holds.
bool StagingBytes(std::initializer_list<int64_t> factors, NSUInteger* bytes) {
    // The product is kept unsigned and checked at each factor. For h = 2, w = 3 and 4 bytes a
    // pixel it goes 1, 2, 6, 24.
    uint64_t product = 1;
    for (int64_t factor : factors) {
        // The sign test has to come before the cast, which would turn -1 into a huge positive
        // factor. The builtin reports a wrapped product by returning true.
        if (factor < 0 || __builtin_mul_overflow(product, static_cast<uint64_t>(factor), &product)) {
            return false;
        }
    }
    *bytes = product;
    // The output is written only on success; on refusal the caller's value stays as it was, and
    // the callers then skip the allocation.
    return true;
}

}  // namespace

MetalMatConverterAcc::MetalMatConverterAcc() = default;

MetalMatConverterAcc::~MetalMatConverterAcc() = default;

// True is the refusal case: CopyInputCheck turns it into an error, since a copy needs a Metal mat
// on one side.
bool MetalMatConverterAcc::DeviceTypeCheck(const DeviceType& src_device_type, const DeviceType& dst_device_type) {
    return !IsMetal(src_device_type) && !IsMetal(dst_device_type);
}

// The order of the tests decides which message a caller sees when several things are wrong. Once
// the two types are known to be equal, testing the source type alone covers the destination too.
Status MetalMatConverterAcc::CheckImageTypes(const Mat& src, const Mat& dst, bool same_device, bool accept_float) {
    if (src.GetMatType() != dst.GetMatType()) {
        return MatRefuse("src and dst mat type must be same");
    }
    if (same_device && src.GetDeviceType() != dst.GetDeviceType()) {
        return MatRefuse("src and dst device type must be same");
    }
    if (src.GetMatType() != N8UC4 && !(accept_float && src.GetMatType() == NCHW_FLOAT)) {
        return MatRefuse("mat type not support yet");
    }
    return Status();
}

// Must run before a record is allocated, because RecordBuffer gives null without a device. When
// the device is already set the source texture is not looked at here; EncodeTextures and BGR2Gray
// check it again before binding.
Status MetalMatConverterAcc::PrepareTextureOperation(Mat& src, void* command_queue) {
    if (!device_) {
        std::shared_ptr<MTLTexture> texture = TextureOf(src);
        if (!texture) {
            return MatCommandQueue("src GetTexture return nil");
        }
        // The device stays for the life of the converter, so later calls take their buffers from
        // the device of the first GPU object seen.
        device_ = texture->device();
    }
    if (!command_queue) {
        return MatCommandQueue("command queue is nil");
    }
    return Status();
}

// Shared last step of the texture to texture operations. The caller passes the output size,
// because it comes from the destination for some operations and from the parameters for crop.
Status MetalMatConverterAcc::EncodeTextures(Mat& src, Mat& dst, const std::shared_ptr<MTLBuffer>& record, int32_t width,
                                            int32_t height, void* command_queue) {
    std::shared_ptr<MTLTexture> source = TextureOf(src), destination = TextureOf(dst);
    if (!source || !destination) {
        return MatCommandQueue(source ? "dst GetTexture return nil" : "src GetTexture return nil");
    }
    // Capturing by reference is enough here: Encode calls the binder before it returns and does
    // not keep it.
    auto bind = [&](MTLComputeCommandEncoder& encoder) {
        encoder.setTexture(source, 0);
        encoder.setTexture(destination, 1);
        encoder.setBuffer(record, 0, 0);
    };
    // A negative size becomes 0, which Encode refuses. Cast directly it would become an enormous
    // unsigned grid.
    return Encode(command_queue, bind, static_cast<NSUInteger>(width > 0 ? width : 0),
                  static_cast<NSUInteger>(height > 0 ? height : 0), 1, false);
}

// The current pipeline must already be the one that matches the binder's slots, since nothing here
// compares them. The bad grid is refused before a command buffer is created, so that failure
// leaves nothing in the queue.
Status MetalMatConverterAcc::Encode(void* command_queue, const Binder& bind, NSUInteger width, NSUInteger height,
                                    NSUInteger depth, bool wait) {
    // A missing pipeline is folded into t = 0, so one test covers it and also guards the division
    // by t below.
    const NSUInteger t = pipeline_process_ ? pipeline_process_->threadExecutionWidth() : 0;
    if (t == 0 || width == 0 || height == 0 || depth == 0) {
        LOGE("Error: dispatch error %lu %lu %lu / %lu 1 1\n", static_cast<unsigned long>(width),
             static_cast<unsigned long>(height), static_cast<unsigned long>(depth), static_cast<unsigned long>(t));
        return MatCommandQueue("dispatch threads or threadsPerGroup is invalid");
    }
    std::shared_ptr<MTLCommandBuffer> command_buffer =
        static_cast<KRNMetalCommandQueueImpl*>(command_queue)->commandBuffer();
    if (!command_buffer) {
        return MatCommandQueue("command buffer is nil");
    }
    // Enqueueing reserves this buffer's place in the queue before it is encoded, so that work on
    // one queue is taken up in the order of the calls.
    command_buffer->enqueue();
    std::shared_ptr<MTLComputeCommandEncoder> encoder = command_buffer->computeCommandEncoder();
    if (!encoder) {
        return MatCommandQueue("command encoder is nil");
    }
    encoder->setComputePipelineState(pipeline_process_);
    bind(*encoder);
    // The width is rounded up to whole groups. With width 100 and t = 32 this gives (100 + 31) /
    // 32 = 4 groups, or 128 positions in x, so positions 100 to 127 lie outside the image. Height
    // and depth need no rounding because a group is one thread in both.
    encoder->dispatchThreadgroups(MTLSizeMake((width + t - 1) / t, height, depth), MTLSizeMake(t, 1, 1));
    // Metal requires the encoder to be ended before its command buffer is committed.
    encoder->endEncoding();
    command_buffer->commit();
    // Without this wait the status below is only a snapshot: a failure that comes later is not
    // reported by this call.
    if (wait) {
        command_buffer->waitUntilCompleted();
    }
    // Work that already failed is reported; work still running is not waited for.
    if (command_buffer->status() == MTLCommandBufferStatusError) {
        std::shared_ptr<NSError> error = command_buffer->error();
        LOGE("Error: %s\n", error ? error->localizedDescription().c_str() : "metal command buffer failed");
        return MatCommandQueue("metal command buffer failed");
    }
    return Status();
}

// The device is found before the record is made, and the record and pipeline before either
// transfer, because both transfer methods use the members that these steps set.
Status MetalMatConverterAcc::Copy(Mat& src, Mat& dst, void* command_queue) {
    const DeviceType src_device = src.GetDeviceType(), dst_device = dst.GetDeviceType();
    // Copying between two GPU objects is not a host transfer: refused rather
    // than reported done with nothing written.
    if (IsMetal(src_device) && IsMetal(dst_device)) {
        return MatRefuse("metal not support copy between metal mats");
    }
    const MatType src_type = src.GetMatType(), dst_type = dst.GetMatType();
    RETURN_ON_NEQ(CopyInputCheck(src, dst, src_device, dst_device, src_type, dst_type), KRN_OK);
    RETURN_ON_NEQ(SetDevice(src, dst), KRN_OK);
    if (!command_queue) {
        return MatCommandQueue("command queue is nil");
    }
    RETURN_ON_NEQ(AllocateBufferCopyParam(src, dst), KRN_OK);
    RETURN_ON_NEQ(AllocateCopyComputePipeline(src, dst, command_queue), KRN_OK);
    const DimsVector dims = src.GetDims();
    // Exactly one side is Metal by now: two Metal mats were refused at the top and two non-Metal
    // ones by CopyInputCheck. The source alone therefore tells the direction.
    return IsMetal(src_device) ? MetalCopyToCPU(src, dst, dims, command_queue)
                               : CPUCopyToMetal(src, dst, dims, command_queue);
}

// Runs from the cheap type tests to the data and size tests, so a wrong pair is reported as such
// even when a mat is also empty. The destination type needs no list of its own, as the pair test
// below bounds it.
Status MetalMatConverterAcc::CopyInputCheck(Mat& src, Mat& dst, const DeviceType& src_device_type,
                                            const DeviceType& dst_device_type, const MatType& src_mat_type,
                                            const MatType& dst_mat_type) {
    if (DeviceTypeCheck(src_device_type, dst_device_type)) {
        return MatInvalid("neither src nor dst is not Metal Mat");
    }
    // Reached with one Metal side at least, so this catches a Metal mat paired with a device that
    // is neither Metal nor one of the host types.
    if (!IsHost(src_device_type) && !IsHost(dst_device_type)) {
        return MatInvalid("device type not support yet");
    }
    if (src_mat_type != N8UC3 && src_mat_type != N8UC4 && src_mat_type != NCHW_FLOAT) {
        return MatRefuse("mat type not support yet");
    }
    const bool same_plane = src.GetHeight() == dst.GetHeight() && src.GetWidth() == dst.GetWidth();
    if (src_mat_type == dst_mat_type) {
        // For a pair of N8UC3 mats only height and width are compared; the other types need equal
        // dims. An N8UC3 pair that passes here is still refused when AllocateCopyComputePipeline
        // picks a kernel.
        if (src_mat_type == N8UC3 ? !same_plane : src.GetDims() != dst.GetDims()) {
            return MatInvalid("src and dst shape not match");
        }
    } else if ((src_mat_type == N8UC3 && dst_mat_type == N8UC4) || (src_mat_type == N8UC4 && dst_mat_type == N8UC3)) {
        // The three-byte image is the host one: a Metal image is a BGRA texture.
        const MatType metal_type = IsMetal(src_device_type) ? src_mat_type : dst_mat_type;
        // A host N8UC3 image with a Metal N8UC4 one passes in both directions, while a Metal mat
        // typed N8UC3 is refused.
        if (metal_type != N8UC4) {
            return MatInvalid("src and dst mat type must be same");
        }
        if (!same_plane) {
            return MatInvalid("src and dst shape not match");
        }
    } else {
        return MatInvalid("src and dst mat type must be same");
    }
    if (!src.GetData()) {
        return Status(KRNERR_NULL_PARAM, "input mat is null");
    }
    if (!dst.GetData()) {
        return Status(KRNERR_NULL_PARAM, "output mat is null");
    }
    // The staging sizes come from these dims, and the host side is trusted to
    // hold them: one whole image or tensor at least.
    for (Mat* mat : {&src, &dst}) {
        // With each dimension at 1 or more, no zero or negative factor reaches StagingBytes, and
        // the casts to unsigned grid sizes in the copy methods keep their value.
        if (mat->GetBatch() < 1 || mat->GetChannel() < 1 || mat->GetHeight() < 1 || mat->GetWidth() < 1) {
            return MatRefuse("invalid mat size");
        }
    }
    return Status();
}

// A missing GPU object is not reported here. The device then stays null and the failure shows up
// at the next step, when the record buffer cannot be made.
Status MetalMatConverterAcc::SetDevice(Mat& src, Mat& dst) {
    if (!device_) {
        // The common resource type is used because the Metal side may be a texture or a buffer,
        // and both can name their device.
        std::shared_ptr<MTLResource> resource =
            mtl_standin::BridgedResource(IsMetal(src.GetDeviceType()) ? src.GetData() : dst.GetData());
        if (resource) {
            device_ = resource->device();
        }
    }
    return Status();
}

// Lets the GPU write tightly packed host-format bytes into a staging buffer, waits, and then
// copies that buffer to the host mat.
Status MetalMatConverterAcc::MetalCopyToCPU(Mat& src, Mat& dst, const DimsVector& dims, void* command_queue) {
    const int64_t n = src.GetBatch(), c = src.GetChannel(), h = src.GetHeight(), w = src.GetWidth();
    const MatType dst_type = dst.GetMatType();
    NSUInteger bytes = 0;
    // The destination type sets the size, as the staging bytes are already in host layout. A 2 x 3
    // image takes 24 bytes as N8UC4 and 18 as N8UC3; a 1 x 3 x 2 x 2 float tensor takes 48. The
    // image sizes cover a single image, whatever the batch.
    const bool sized = dst_type == N8UC4   ? StagingBytes({h, w, 4}, &bytes)
                       : dst_type == N8UC3 ? StagingBytes({h, w, 3}, &bytes)
                                           : StagingBytes({n, c, h, w, 4}, &bytes);
    // Shared storage lets the CPU read through contents() what the kernel wrote.
    std::shared_ptr<MTLBuffer> staging =
        sized && device_ ? device_->newBufferWithLength(bytes, MTLResourceStorageModeShared) : nullptr;
    if (!staging) {
        return MatCommandQueue("tmp_buffer is nil");
    }
    Binder bind;
    NSUInteger depth = 1;
    std::shared_ptr<MTLBuffer> copy_param = buffer_copy_param_;
    if (src.GetMatType() == NCHW_FLOAT) {
        std::shared_ptr<MTLBuffer> source = BufferOf(src);
        if (!source) {
            return MatCommandQueue("src GetBuffer return nil");
        }
        // One grid layer for each channel plane of each batch item: 2 items of 3 channels give a
        // depth of 6.
        depth = static_cast<NSUInteger>(n * c);
        // The captures are by value because the binder is called after this block ends; a
        // reference to the local source would dangle by then.
        bind = [source, staging, copy_param](MTLComputeCommandEncoder& encoder) {
            encoder.setBuffer(source, 0, 0);
            encoder.setBuffer(staging, 0, 1);
            encoder.setBuffer(copy_param, 0, 2);
        };
    } else {
        std::shared_ptr<MTLTexture> source = TextureOf(src);
        if (!source) {
            return MatCommandQueue("src GetTexture return nil");
        }
        // Textures and buffers have separate index spaces in Metal, so texture 0 and buffer 0 do
        // not collide. The record therefore sits at buffer 1 here and at buffer 2 for tensors.
        bind = [source, staging, copy_param](MTLComputeCommandEncoder& encoder) {
            encoder.setTexture(source, 0);
            encoder.setBuffer(staging, 0, 0);
            encoder.setBuffer(copy_param, 0, 1);
        };
    }
    // Waiting is required here, as the memcpy below would otherwise read the staging buffer before
    // the kernel has filled it.
    RETURN_ON_NEQ(Encode(command_queue, bind, static_cast<NSUInteger>(w), static_cast<NSUInteger>(h), depth, true),
                  KRN_OK);
    std::memcpy(dst.GetData(), staging->contents(), staging->length());
    return Status();
}

// Takes one of three routes by source type: a direct texture write for N8UC4, a kernel that turns
// packed N8UC3 into the texture, or a buffer to buffer kernel for float tensors.
Status MetalMatConverterAcc::CPUCopyToMetal(Mat& src, Mat& dst, const DimsVector& dims, void* command_queue) {
    const int64_t n = src.GetBatch(), c = src.GetChannel(), h = src.GetHeight(), w = src.GetWidth();
    const MatType src_type = src.GetMatType();
    if (src_type == N8UC4) {
        std::shared_ptr<MTLTexture> texture = TextureOf(dst);
        if (!texture) {
            return MatCommandQueue("dst GetTexture return nil");
        }
        // This route needs no kernel, since host and texture both use four bytes a pixel. Rows are
        // taken as packed, so a width of 640 means a stride of 2560 bytes.
        const MTLRegion region = MTLRegionMake2D(0, 0, static_cast<NSUInteger>(w), static_cast<NSUInteger>(h));
        if (!texture->replaceRegion(region, 0, src.GetData(), static_cast<NSUInteger>(w) * 4)) {
            return MatCommandQueue("dst texture is smaller than the image");
        }
        return Status();
    }
    NSUInteger bytes = 0;
    const bool sized = src_type == N8UC3 ? StagingBytes({h, w, 3}, &bytes) : StagingBytes({n, c, h, w, 4}, &bytes);
    // The bytes are copied into the new buffer at this point, so the GPU works on its own copy and
    // not on the host mat's memory.
    std::shared_ptr<MTLBuffer> staging =
        sized && device_ ? device_->newBufferWithBytes(src.GetData(), bytes, MTLResourceStorageModeShared) : nullptr;
    if (!staging) {
        return MatCommandQueue("tmp_buffer is nil");
    }
    Binder bind;
    NSUInteger depth = 1;
    std::shared_ptr<MTLBuffer> copy_param = buffer_copy_param_;
    if (src_type == N8UC3) {
        std::shared_ptr<MTLTexture> texture = TextureOf(dst);
        if (!texture) {
            return MatCommandQueue("dst GetTexture return nil");
        }
        bind = [staging, texture, copy_param](MTLComputeCommandEncoder& encoder) {
            encoder.setBuffer(staging, 0, 0);
            encoder.setTexture(texture, 0);
            encoder.setBuffer(copy_param, 0, 1);
        };
    } else {
        std::shared_ptr<MTLBuffer> destination = BufferOf(dst);
        if (!destination) {
            return MatCommandQueue("dst GetBuffer return nil");
        }
        depth = static_cast<NSUInteger>(n * c);
        // The slots mirror the readback of a tensor, source at 0, destination at 1 and record at
        // 2, which lets one buffer kernel serve both directions.
        bind = [staging, destination, copy_param](MTLComputeCommandEncoder& encoder) {
            encoder.setBuffer(staging, 0, 0);
            encoder.setBuffer(destination, 0, 1);
            encoder.setBuffer(copy_param, 0, 2);
        };
    }
    return Encode(command_queue, bind, static_cast<NSUInteger>(w), static_cast<NSUInteger>(h), depth, true);
}

// The output size is the destination's; the scales in param go into the record but do not set the
// grid. Unlike the crop, warp and border operations, this one does not compare the two device
// types.
Status MetalMatConverterAcc::Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckImageTypes(src, dst, false, false), KRN_OK);
    RETURN_ON_NEQ(PrepareTextureOperation(src, command_queue), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferResizeParam(param, src, dst), KRN_OK);
    RETURN_ON_NEQ(AllocateResizeComputePipeline(param, src, dst, command_queue), KRN_OK);
    return EncodeTextures(src, dst, buffer_resize_param_, resize_params_.resized_width, resize_params_.resized_height,
                          command_queue);
}

// The grid is the crop rectangle from param, not the destination's size. A width or height of 0 or
// less is refused by Encode.
Status MetalMatConverterAcc::Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckImageTypes(src, dst, true, false), KRN_OK);
    RETURN_ON_NEQ(PrepareTextureOperation(src, command_queue), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferCropParam(param, src, dst), KRN_OK);
    RETURN_ON_NEQ(AllocateCropComputePipeline(param, src, dst, command_queue), KRN_OK);
    return EncodeTextures(src, dst, buffer_crop_param_, crop_params_.crop_width, crop_params_.crop_height,
                          command_queue);
}

// An unsupported mix of interpolation and border type is found at the pipeline step, after the
// record has been rebuilt but before anything is encoded.
Status MetalMatConverterAcc::WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckImageTypes(src, dst, true, false), KRN_OK);
    RETURN_ON_NEQ(PrepareTextureOperation(src, command_queue), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferWarpAffineParam(param, src, dst), KRN_OK);
    RETURN_ON_NEQ(AllocateWarpAffineComputePipeline(param, src, dst, command_queue), KRN_OK);
    return EncodeTextures(src, dst, buffer_warp_affine_param_, warp_affine_params_.resized_width,
                          warp_affine_params_.resized_height, command_queue);
}

Status MetalMatConverterAcc::CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckImageTypes(src, dst, true, true), KRN_OK);
    // SetDevice is used in place of PrepareTextureOperation because a float tensor has a buffer
    // and no texture to ask. The queue test has to follow separately for that reason.
    RETURN_ON_NEQ(SetDevice(src, dst), KRN_OK);
    if (!command_queue) {
        return MatCommandQueue("command queue is nil");
    }
    RETURN_ON_NEQ(AllocateBufferCopyMakeBorderParam(param, src, dst), KRN_OK);
    RETURN_ON_NEQ(AllocateCopyMakeBorderComputePipeline(param, src, dst, command_queue), KRN_OK);
    if (src.GetMatType() == N8UC4) {
        // The grid spans the whole destination, so the kernel visits the border pixels as well as
        // the copied ones.
        return EncodeTextures(src, dst, buffer_copy_make_border_param_, dst.GetWidth(), dst.GetHeight(), command_queue);
    }
    std::shared_ptr<MTLBuffer> source = BufferOf(src), destination = BufferOf(dst);
    if (!source || !destination) {
        return MatCommandQueue(source ? "dst GetBuffer return nil" : "src GetBuffer return nil");
    }
    auto bind = [&](MTLComputeCommandEncoder& encoder) {
        encoder.setBuffer(source, 0, 0);
        encoder.setBuffer(destination, 0, 1);
        encoder.setBuffer(buffer_copy_make_border_param_, 0, 2);
    };
    // Widened before the multiplication, so that batch times channel cannot overflow 32 bits.
    const int64_t planes = int64_t(dst.GetBatch()) * dst.GetChannel();
    return Encode(command_queue, bind, static_cast<NSUInteger>(dst.GetWidth() > 0 ? dst.GetWidth() : 0),
                  static_cast<NSUInteger>(dst.GetHeight() > 0 ? dst.GetHeight() : 0),
                  static_cast<NSUInteger>(planes > 0 ? planes : 0), false);
}

Status MetalMatConverterAcc::BGR2Gray(Mat& src, Mat& dst, void* command_queue) {
    // CheckImageTypes cannot be used here, as it asks for equal types and this operation goes from
    // an image to a float tensor.
    if (src.GetMatType() != N8UC4 || dst.GetMatType() != NCHW_FLOAT) {
        return MatRefuse("mat type not support yet");
    }
    if (src.GetDeviceType() != dst.GetDeviceType()) {
        return MatRefuse("src and dst device type must be same");
    }
    RETURN_ON_NEQ(PrepareTextureOperation(src, command_queue), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferBGR2GrayParam(src, dst), KRN_OK);
    RETURN_ON_NEQ(AllocateBGR2GrayComputePipeline(src, dst, command_queue), KRN_OK);
    std::shared_ptr<MTLTexture> source = TextureOf(src);
    std::shared_ptr<MTLBuffer> destination = BufferOf(dst);
    if (!source || !destination) {
        return MatCommandQueue(source ? "dst GetBuffer return nil" : "src GetTexture return nil");
    }
    auto bind = [&](MTLComputeCommandEncoder& encoder) {
        encoder.setTexture(source, 0);
        encoder.setBuffer(destination, 0, 0);
        encoder.setBuffer(buffer_bgr2gray_param_, 0, 1);
    };
    // The grid is the source's size, read back from the record that AllocateBufferBGR2GrayParam
    // has just filled.
    return Encode(command_queue, bind, static_cast<NSUInteger>(bgr2gray_params_.width),
                  static_cast<NSUInteger>(bgr2gray_params_.height), 1, false);
}

// This and the next two overrides refuse at once, without looking at the mats or the queue, so the
// answer does not depend on the input.
Status MetalMatConverterAcc::CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) {
    return MatRefuse("metal not support color conversion");
}

Status MetalMatConverterAcc::ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param,
                                            void* command_queue) {
    return MatRefuse("metal not support ResizeAndPaste conversion");
}

Status MetalMatConverterAcc::ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) {
    return MatRefuse("metal not support ConcatMatWithBatch conversion");
}

// Each call makes a separate converter with its own device, records and current pipeline. What
// converters share is the process-wide pipeline cache.
std::shared_ptr<MatConverterAcc> MetalMatConverterAccCreater::CreateMatConverterAcc() {
    return std::make_shared<MetalMatConverterAcc>();
}

// The constructor of this object runs during static initialization, before the code in main, and
// ties the creater to DEVICE_METAL. Nothing else in this file refers to it by name.
static TypeMatConverterAccRegister<MetalMatConverterAccCreater> g_mat_converter_Metal(DEVICE_METAL);

}  // namespace krni
