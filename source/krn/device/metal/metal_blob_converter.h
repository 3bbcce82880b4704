#ifndef KRN_DEVICE_METAL_METAL_BLOB_CONVERTER_H_
#define KRN_DEVICE_METAL_METAL_BLOB_CONVERTER_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob_converter_acc.h"
#include "platform/metal/kernels/metal_kernel_records.h"

class KRNMMetalContextImpl;
class MTLBuffer;
class MTLComputeCommandEncoder;
class MTLDevice;

namespace krni {

// Blob <-> mat conversion of the Metal device (0x1010), one GPU dispatch a
// call on the context's current command buffer. The blob is a Metal buffer
// in NC4HW4 or NCHW of half ("ftype"), float or int32 elements; the mat is a
// BGRA8 texture (N8UC4), a buffer (NCHW_FLOAT, NC_INT32) on the Metal device,
// or host memory (0x0, 0x10, 0x20: N8UC3, N8UC4, NCHW_FLOAT, NC_INT32, and
// 512, read and written as halves). Values: mat to blob, blob = mat * scale[c]
// + bias[c]; blob to mat, mat = blob * scale[c] + bias[c]; reverse_channel
// exchanges colour channels 0 and 2 of 8-bit images. Every batch item is
// converted; a texture holds the items stacked (height batch * H).
//
// The synchronous forms first commit what the context has encoded, then wait
// until their own work completed; the Async forms wait until it is scheduled,
// except a conversion into host memory, which always waits for the data. A
// blob without elements converts nothing. One thread at a time.
//
// Statuses: 0x6000 "input_mat.GetDeviceType() or.GetMatType() is invalid"
// (another mat type or device, or an N8UC3 mat on the Metal device); 0x5000
// "command queue is nil"; 0x5004 "MetalContext context_object is nil" when
// the queue's context is gone; 0x5000 "input_blob is nil or not instance of
// Blob*" (blob to mat) / "output_blob ..." (mat to blob) for a missing blob, a
// Blob subclass or a blob without a Metal buffer; 0x1004 "input/output mat is
// null" for a mat without its data or GPU object; 0x1000 "mat size does not
// match the blob" for a Metal mat buffer shorter than the blob's elements;
// 0x5000 "output mat's texture is invalid, wrong size or pixel format" /
// "input mat's texture ..." for a texture that is not W x (batch * H) BGRA8 or
// RGBA8; 0x5000 "newTextureWithDescriptor return nil"; the record and kernel
// statuses of AllocateBufferParam and AllocateComputePipeline; 0x1000
// "ConvertToMatCommon cannot allocate new encoder" / "ConvertFromMatCommon
// ..."; the context's load failure; 0x5000 "metal command buffer failed" when
// the GPU work failed (nothing is copied to the host then).
class MetalBlobConverterAcc : public BlobConverterAcc {
public:
    // Takes the GPU device of the blob's buffer (the process-wide one when
    // the blob has no buffer yet).
    explicit MetalBlobConverterAcc(Blob* blob);
    ~MetalBlobConverterAcc() override;

    Status ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) override;
    // Whether a kernel converts the blob, by its type and layout, to a mat
    // of the type in host memory.
    bool ConvertsToMat(MatType mat_type) override;
    bool ConvertsFromMat(MatType mat_type) override;

    // The two directions with the stored parameters; wait_mode 1 waits until
    // completed, 2 until scheduled.
    Status ConvertToMatCommon(Mat& image, Blob* blob, void* command_queue, int wait_mode);
    Status ConvertFromMatCommon(Mat& image, Blob* blob, void* command_queue, int wait_mode);

    // Device 0x0, 0x10, 0x20 or 0x1010 with N8UC3, N8UC4, NCHW_FLOAT, NC_INT32
    // or RESERVED_BFP16_TEST.
    static bool CheckDeviceAndMat(DeviceType device_type, MatType mat_type);

    // The record of the blob's sizes and the call's lanes into a new 60-byte
    // buffer; for tensor mats also the per-channel scale and bias buffers,
    // rebuilt whenever the values or the channel count change. 0x6002
    // "invalid scale or bias shape!" for lists shorter than the channels,
    // "buffer scale is nil", "buffer bias is nil", "buffer param is nil" when
    // a buffer cannot be made.
    Status AllocateBufferParam(MatConvertParam param, Mat* image, Blob* blob, bool mat_to_blob);
    // Chooses the kernel by mat type, direction, blob format and type and
    // the mat's device. 0x5000 "command queue is nil", 0x6002 "metal library
    // is nil", 0x1000 "an int32 blob takes an NC_INT32 mat" (logged) for
    // NCHW_FLOAT into an int32 blob, 0x6002 "mat converter func not found".
    Status AllocateComputePipeline(MatConvertParam param, Mat* image, Blob* blob, bool mat_to_blob,
                                   void* command_queue);

private:
    // Checks and kernel of one call; *empty when the blob has no elements.
    Status Prepare(Mat& image, Blob* blob, void* command_queue, int wait_mode, bool mat_to_blob,
                   std::shared_ptr<KRNMMetalContextImpl>* context_object, bool* empty);
    // Encoder, pipeline, the bindings `bind` makes, one dispatch of
    // `threads_per_group` threads per group, then commit and wait.
    template <typename Bind>
    Status Encode(const std::shared_ptr<KRNMMetalContextImpl>& context_object, bool mat_to_blob, bool image_grid,
                  int wait_mode, Bind&& bind);
    // Binds the record at 2 and, for a tensor mat, the scale and bias (and
    // the blob's format for the int32 kernel that serves both layouts).
    void BindRecords(MTLComputeCommandEncoder& encoder, bool image);

    MatConvertParam param_;
    std::shared_ptr<MTLDevice> device_;
    std::shared_ptr<MTLBuffer> buffer_param_;
    MetalBlobConvertParams record_;
    std::string kernel_name_;
    std::shared_ptr<MTLBuffer> buffer_scale_;
    std::shared_ptr<MTLBuffer> buffer_bias_;
    // What the scale and bias buffers hold.
    std::vector<float> scale_values_;
    std::vector<float> bias_values_;
    std::shared_ptr<Mat> upload_mat_;
    int32_t blob_format_ = 0;
};

// The converter record of a blob's dims (GetMetalShape's sizes), with the
// identity scale and bias and no channel reversal.
MetalBlobConvertParams GetMetalBlobConvertParams(const DimsVector& dims);

class MetalBlobConverterAccCreater : public BlobConverterAccCreater {
public:
    std::shared_ptr<BlobConverterAcc> CreateBlobConverterAcc(Blob* blob) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_METAL_BLOB_CONVERTER_H_
