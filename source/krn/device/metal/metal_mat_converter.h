#ifndef KRN_DEVICE_METAL_METAL_MAT_CONVERTER_H_
#define KRN_DEVICE_METAL_METAL_MAT_CONVERTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/mat.h"
#include "krn/core/mat_converter_acc.h"
#include "platform/metal/kernels/metal_mat_converter_records.h"
#include "platform/metal/mtl_types.h"

class MTLBuffer;
class MTLComputeCommandEncoder;
class MTLComputePipelineState;
class MTLDevice;
class MTLLibrary;

namespace krni {

// The mat operations of the Metal device (0x1010). Metal mats hold a BGRA8
// texture (N8UC4, one image) or a shared buffer (NCHW_FLOAT). Copies move
// images and float tensors between host mats (device 0x0 or 0x20) and Metal
// mats and wait for the GPU; resize, crop, affine warp and constant borders
// of BGRA8 images (borders also of float tensors) and the grey conversion run
// on the GPU and return once committed, so the destination may be read only
// after the queue has run the work. Each operation writes its parameter record
// into a small buffer, takes the kernel of the context's shader library by
// name (pipelines are cached process-wide per library and kernel, except the
// copies'), and encodes one dispatch of width-of-a-SIMD-group threadgroups
// into a command buffer of its own. The last argument of every operation is
// the Metal context's command queue (KRNMetalCommandQueueImpl*). A converter
// is used by one thread at a time; the pipeline cache is locked.
//
// Refusals: 0x1000 for mat and device type combinations ("src and dst mat
// type must be same", "src and dst device type must be same", "mat type not
// support yet", "not support yet" for a warp other than nearest or bilinear
// with border 0) and for the operations Metal lacks; 0x5000 "command queue is
// nil", "src GetTexture return nil" / "dst GetTexture return nil" /
// "src GetBuffer return nil" / "dst GetBuffer return nil" for mats without
// their GPU object, "tmp_buffer is nil", "metal command buffer failed" when
// the GPU work failed; 0x6002 "metal library is nil", "mat converter func not
// found", "<kind> pipeline is nil", "buffer <kind> param is nil!", the copy
// checks and "border type not support yet".
class MetalMatConverterAcc : public MatConverterAcc {
public:
    MetalMatConverterAcc();
    ~MetalMatConverterAcc() override;

    // Host <-> Metal: N8UC4 and NCHW_FLOAT of equal dims, or a host N8UC3
    // image and a Metal N8UC4 one of equal height and width (alpha 255 on the
    // way in, dropped on the way out). Waits until the GPU has completed.
    // Two Metal mats: 0x1000 "metal not support copy between metal mats".
    Status Copy(Mat& src, Mat& dst, void* command_queue) override;
    // N8UC4, nearest (0) or bilinear (1) to the destination's size; 0x6002
    // "mat converter func not found" for another interpolation.
    Status Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) override;
    // N8UC4: the rectangle at (top_left_x, top_left_y); outside the source 0.
    Status Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) override;
    // N8UC4: nearest with any border type, bilinear with border 0; the
    // constant border value outside the source.
    Status WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) override;
    // 0x1000 "metal not support color conversion".
    Status CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) override;
    // 0x1000 "metal not support ResizeAndPaste conversion".
    Status ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param, void* command_queue) override;
    // 0x1000 "metal not support ConcatMatWithBatch conversion".
    Status ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) override;
    // N8UC4 or NCHW_FLOAT, border type 0: the source at (left, top), the rest
    // the border value.
    Status CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) override;

    // A Metal N8UC4 image to a Metal NCHW_FLOAT tensor of one float a pixel:
    // 0.299 R + 0.587 G + 0.114 B on the 0-255 scale.
    Status BGR2Gray(Mat& src, Mat& dst, void* command_queue);

    // Copy's steps: the pair checks; the device of the Metal side's GPU
    // object when none is set yet (always OK); the copy out of or into the
    // GPU with the source's dims (N, C, H, W).
    Status CopyInputCheck(Mat& src, Mat& dst, const DeviceType& src_device_type, const DeviceType& dst_device_type,
                          const MatType& src_mat_type, const MatType& dst_mat_type);
    Status SetDevice(Mat& src, Mat& dst);
    Status MetalCopyToCPU(Mat& src, Mat& dst, const DimsVector& dims, void* command_queue);
    Status CPUCopyToMetal(Mat& src, Mat& dst, const DimsVector& dims, void* command_queue);

    // The record of the operation from the mats (and param), and a new record
    // buffer on the converter's device.
    Status AllocateBufferResizeParam(ResizeParam param, Mat& src, Mat& dst);
    Status AllocateBufferCropParam(CropParam param, Mat& src, Mat& dst);
    Status AllocateBufferWarpAffineParam(WarpAffineParam param, Mat& src, Mat& dst);
    Status AllocateBufferCopyParam(Mat& src, Mat& dst);
    Status AllocateBufferBGR2GrayParam(Mat& src, Mat& dst);
    Status AllocateBufferCopyMakeBorderParam(CopyMakeBorderParam param, Mat& src, Mat& dst);

    // The operation's kernel becomes the current pipeline.
    Status AllocateResizeComputePipeline(ResizeParam param, Mat& src, Mat& dst, void* command_queue);
    Status AllocateCropComputePipeline(CropParam param, Mat& src, Mat& dst, void* command_queue);
    Status AllocateWarpAffineComputePipeline(WarpAffineParam param, Mat& src, Mat& dst, void* command_queue);
    Status AllocateCopyComputePipeline(Mat& src, Mat& dst, void* command_queue);
    Status AllocateBGR2GrayComputePipeline(Mat& src, Mat& dst, void* command_queue);
    Status AllocateCopyMakeBorderComputePipeline(CopyMakeBorderParam param, Mat& src, Mat& dst, void* command_queue);

    // True when neither device type is Metal.
    static bool DeviceTypeCheck(const DeviceType& src_device_type, const DeviceType& dst_device_type);

private:
    using Binder = std::function<void(MTLComputeCommandEncoder& encoder)>;

    // 0x1000: mat types differ ("src and dst mat type must be same"), device
    // types differ when asked ("src and dst device type must be same"), or the
    // type is not N8UC4 (nor NCHW_FLOAT when accepted: "mat type not support
    // yet").
    static Status CheckImageTypes(const Mat& src, const Mat& dst, bool same_device, bool accept_float);
    // The library of the queue's context object: 0x5000 "command queue is
    // nil", 0x6002 "metal library is nil".
    Status QueueLibrary(void* command_queue, std::shared_ptr<MTLLibrary>* library);
    // The kernel's pipeline (from the cache when `cached`) becomes current.
    Status LoadPipeline(const std::shared_ptr<MTLLibrary>& library, const std::string& kernel,
                        const char* pipeline_nil_message, bool cached);
    // A record buffer of the converter's device; null without a device.
    std::shared_ptr<MTLBuffer> RecordBuffer(const void* record, size_t bytes);
    // The first steps of the GPU operations: the device from the source's
    // texture when none is set, then the queue.
    Status PrepareTextureOperation(Mat& src, void* command_queue);
    // Texture 0 the source, texture 1 the destination, buffer 0 the record,
    // over a width x height grid (Encode).
    Status EncodeTextures(Mat& src, Mat& dst, const std::shared_ptr<MTLBuffer>& record, int32_t width, int32_t height,
                          void* command_queue);
    // One dispatch of the current pipeline in a command buffer of its own:
    // groups {ceil(width / t), height, depth} of {t, 1, 1}, t the pipeline's
    // thread execution width; committed, and waited for when asked.
    Status Encode(void* command_queue, const Binder& bind, NSUInteger width, NSUInteger height, NSUInteger depth,
                  bool wait);

    MetalResizeParams resize_params_{};
    MetalCropParams crop_params_{};
    MetalWarpAffineParams warp_affine_params_{};
    MetalCopyParams copy_params_{};
    MetalBGR2GrayParams bgr2gray_params_{};
    MetalCopyMakeBorderParams copy_make_border_params_{};
    std::shared_ptr<MTLDevice> device_;
    std::shared_ptr<MTLBuffer> buffer_resize_param_;
    std::shared_ptr<MTLBuffer> buffer_crop_param_;
    std::shared_ptr<MTLBuffer> buffer_warp_affine_param_;
    std::shared_ptr<MTLBuffer> buffer_copy_param_;
    std::shared_ptr<MTLBuffer> buffer_bgr2gray_param_;
    std::shared_ptr<MTLBuffer> buffer_copy_make_border_param_;
    std::shared_ptr<MTLComputePipelineState> pipeline_process_;
};

class MetalMatConverterAccCreater : public MatConverterAccCreater {
public:
    std::shared_ptr<MatConverterAcc> CreateMatConverterAcc() override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_METAL_MAT_CONVERTER_H_
