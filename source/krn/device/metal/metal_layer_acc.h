#ifndef KRN_DEVICE_METAL_METAL_LAYER_ACC_H_
#define KRN_DEVICE_METAL_METAL_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/core/abstract_layer_acc.h"
#include "krn/device/metal/metal_layer_acc_utils.h"

class KRNMMetalContextImpl;
class MTLBuffer;
class MTLComputeCommandEncoder;

namespace krni {

class MetalContext;

// Base of every Metal acceleration (device 0x1010). Init keeps the records,
// switches input 0 and output 0 to half, uploads constant inputs and runs
// Reshape; Reshape builds the parameter record (AllocateBufferParam); Forward
// encodes one kernel on the context's current command buffer:
//   encoder (labelled with the layer name) -> ComputeThreadSize ->
//   ComputeThreadgroupSize -> KernelName -> load -> SetKernelEncoderParam ->
//   dispatch (explicit groups when all three group counts are non-zero) ->
//   end the encoder -> a depth-gated commit when every step succeeded.
// A subclass supplies at least KernelName, usually the record, the grid and
// the bindings; one that loads other kernels names them in KernelNames.
// Blobs are NC4HW4 whatever is asked.
class MetalLayerAcc : public AbstractLayerAcc {
public:
    ~MetalLayerAcc() override;

    // The base Init (formats), the records and context (a context of another
    // device leaves none: Forward then fails), UpdateBlobDataType,
    // ReloadConstantBlobs(inputs, false), Reshape, then every kernel of
    // KernelNames looked up in the context's library (when it has one); the
    // first failure stops
    // it. 0x3000 "MetalLayerAcc: layer needs an input and an output" without
    // them; 0x5000 "Error: pipelineWithName return nil: the library has no
    // kernel <name>" (the status Forward would give at every call).
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // AllocateBufferParam.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The sequence above. 0x3000 "MetalLayerAcc: DataType must be float or
    // half or int32" for another output type, before any encoder; 0x5004
    // "MetalContext context_object is nil" without a Metal context; 0x3000
    // "empty kernel name"; the context's load and dispatch failures. The
    // encoder is ended on every path after it was taken; nothing is committed
    // after a failure.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Uploads every constant input (with changed_only, only those the flag map
    // names when there is one) and points the input at it: its handle, a copy
    // of its descriptor and its flag (2, never changing). A blob of the
    // constant-blob map is reused when it has the input's dims. On failure the
    // constant-blob map and every input handled earlier in the call are as
    // they were before it.
    Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool changed_only) override;
    // {NC4HW4} whatever is asked.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;
    // Float and half: the kernels compute halves.
    bool ComputesDataType(DataType data_type) override;
    // Every kernel a Forward at the present shapes loads; empty names are
    // skipped (Forward reports them). Base: KernelName's.
    virtual std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // The parameter record into param_buffer_; base: GetDefaultMetalParams of
    // input 0 and output 0 (40 bytes).
    virtual Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // The kernel of this forward; base: logs "Error: subclass must implement
    // the interface KernelName" and answers "".
    virtual std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Base: GetDefaultThreadSize(output 0 dims, combined).
    virtual Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                     MTLSize& size);
    // Base: (0, 0, 0), so the context derives the threadgroups.
    virtual Status ComputeThreadgroupSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                          MTLSize& size);
    // Base: input 0 at index 0, output 0 at index 1, param_buffer_ at index 2.
    virtual Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                         const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Base: input 0 and output 0 become half.
    virtual Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // True: constant inputs become plain host blobs (RawBuffer2Blob). Base: false.
    virtual bool UseNaiveConstantBlobs();
    // Adjusts the descriptor of a new constant blob; base: unchanged, OK.
    virtual Status ConfigBuffer2MetalBlobDesc(BlobDesc& desc);
    // Fills `blob` from the buffer through "data_converter_nchw_2_nc4hw4_ftype_identity"
    // (desc NC4HW4) or "data_converter_nchw" (NCHW), first replacing it by a
    // new half NC4HW4 Metal blob of desc (ConfigBuffer2MetalBlobDesc applied)
    // unless it has desc's dims. Forces a commit before it
    // encodes and commits (gated) after. Statuses: 0x1000 "RawBuffer2MetalBlob:
    // buffer is null", "...: constant <name> holds no element" (an empty
    // buffer: a Metal blob holds one at least), "...: unsupported buffer data type" (not
    // float or half), "...: buffer size does not match blob dims" (another
    // element count), "...: unsupported data_format", "RawBuffer2MetalBlob
    // cannot allocate new encoder for blob"; 0x5000 "RawBuffer2MetalBlob:
    // Allocate blob failed!", "...: Convert buffer from float to half failed!";
    // the context's load and dispatch failures.
    virtual Status RawBuffer2MetalBlob(RawBuffer* buffer, std::shared_ptr<Blob>& blob, BlobDesc& desc);

    // The layer name, kept on first use.
    const std::string& GetKernelLabel();
    // The context object of metal_context_; 0x5004 "MetalContext
    // context_object is nil" without one.
    Status GetContextObject(std::shared_ptr<KRNMMetalContextImpl>* object);
    // The tail of a single-kernel forward on an encoder the caller took:
    // load(kernel_name) -> SetKernelEncoderParam -> dispatch (explicit groups
    // when all three group counts are non-zero, else the context derives
    // them), each step only while the previous ones succeeded; then the
    // encoder is ended (when there is one) whatever happened, and the context
    // commits (depth-gated) only when every step succeeded. Answers the first
    // failure: the context's load and dispatch statuses, or the bindings'.
    Status EncodeDispatchAndCommit(const std::shared_ptr<KRNMMetalContextImpl>& context_object,
                                   const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                   const std::string& kernel_name, const MTLSize& threads,
                                   const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                   const MTLSize& groups = MTLSizeMake(0, 0, 0));
    // Binds the blob's buffer and byte offset at the index.
    static void SetBlobBuffer(const std::shared_ptr<MTLComputeCommandEncoder>& encoder, Blob* blob, int index);
    // Binds the blob's channel count (dim 1, one int32) by value at the
    // index: a kernel mapping over whole quads writes the lanes past it 0.
    static void SetChannelCount(const std::shared_ptr<MTLComputeCommandEncoder>& encoder, Blob* blob, int index);

    // Borrowed from the layer and the network; metal_context_ is null when
    // Init was given no Metal context.
    LayerParam* layer_param_ = nullptr;
    LayerResource* layer_resource_ = nullptr;
    MetalContext* metal_context_ = nullptr;
    std::shared_ptr<MTLBuffer> param_buffer_;
    std::string kernel_label_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_METAL_LAYER_ACC_H_
