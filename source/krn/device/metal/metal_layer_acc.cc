/*
 * Runs a layer as a Metal compute dispatch and uploads its constant inputs to GPU blobs. Init must
 * come first: it stores the context, binds the constants, builds the param buffer through Reshape
 * and looks up the kernels. Forward then asks the virtual methods for thread sizes and a kernel
 * name, and EncodeDispatchAndCommit loads the kernel, binds the blobs, dispatches and commits. The
 * steps share the context's object and its encoder, so an encoder that was taken has to be ended
 * before the next one. Subclasses change the behaviour by overriding the small virtual methods.
 */
#include "krn/device/metal/metal_layer_acc.h"

#include <cstdint>
#include <string>
#include <utility>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/blob_transfer_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// What an input looked like before a reload rebound it.
struct BoundInput {
    // Not owned: the entry is used within the one reload call, while the caller's inputs exist.
    Blob* blob;
    // A copy of the pointer and offset, not of the memory, so putting it back rebinds the input to
    // the memory it had.
    BlobHandle handle;
    BlobDesc desc;
    int flag;
};

Status NoBlobs() {
    LOGE("MetalLayerAcc: layer needs an input and an output\n");
    return Status(KRNERR_LAYER_ERR, "MetalLayerAcc: layer needs an input and an output");
}

}  // namespace

MetalLayerAcc::~MetalLayerAcc() = default;

Status MetalLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                           const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The default methods index inputs[0] and outputs[0] without a test, so empty lists have to be
    // stopped here.
    if (inputs.empty() || outputs.empty()) {
        return NoBlobs();
    }
    RETURN_ON_NEQ(AbstractLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // Null when the context belongs to another device. Init does not fail on that by itself;
    // GetContextObject reports it once something has to be encoded, which is already the case for
    // a constant uploaded below.
    metal_context_ = dynamic_cast<MetalContext*>(context);
    layer_param_ = param;
    layer_resource_ = resource;
    // The order matters. Constants encode their upload through metal_context_ and replace the
    // whole descriptor of their input, so they follow the cast and the data type change; Reshape
    // comes last and reads the descriptors as finally bound. Passing false loads every constant
    // among the inputs, whatever the change flags say.
    RETURN_ON_NEQ(UpdateBlobDataType(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(ReloadConstantBlobs(inputs, false), KRN_OK);
    RETURN_ON_NEQ(Reshape(inputs, outputs), KRN_OK);
    // A library without one of the kernels would fail every Forward: the
    // instance is refused now, naming the kernel. A network's context always
    // has a library; without one (an acceleration made on its own) Forward
    // reports what is missing.
    std::shared_ptr<KRNMMetalContextImpl> object = metal_context_ ? metal_context_->getMetalContextImpl() : nullptr;
    if (!object || !object->library()) {
        return Status();
    }
    for (const std::string& name : KernelNames(inputs, outputs)) {
        // An empty name is passed over here; Forward turns an empty KernelName into an error.
        if (!name.empty() && !object->pipelineWithName(name)) {
            LOGE("layer %s: the library has no kernel %s\n", GetKernelLabel().c_str(), name.c_str());
            return Status(KRNERR_COMMAND_QUEUE,
                          "Error: pipelineWithName return nil: the library has no kernel " + name);
        }
    }
    return Status();
}

Status MetalLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The kernels read their sizes from the param buffer, so it has to be rebuilt whenever the
    // dims change, or they would go on using the old ones.
    return AllocateBufferParam(inputs, outputs);
}

Status MetalLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Looks at the first input and first output alone; a layer whose kernel needs more than these
    // dims overrides this method.
    const MetalDefaultParams params =
        GetDefaultMetalParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    return NewMetalParamBuffer(params, &param_buffer_);
}

std::string MetalLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The empty result makes Forward fail with "empty kernel name", so a subclass that relies on
    // Forward has to override this.
    LOGE("Error: subclass must implement the interface KernelName\n");
    return "";
}

std::vector<std::string> MetalLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    // Init looks up what this returns, so an override that lists further kernels has them checked
    // before the first Forward.
    return {KernelName(inputs, outputs)};
}

Status MetalLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                        MTLSize& size) {
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, true);
    return Status();
}

Status MetalLayerAcc::ComputeThreadgroupSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                             MTLSize& size) {
    // Zero in a dimension means no explicit group size: EncodeDispatchAndCommit then leaves the
    // choice to dispatchEncoder.
    size = MTLSizeMake(0, 0, 0);
    return Status();
}

Status MetalLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                            const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The indices are a contract with the kernel's arguments: input at 0, output at 1, params at
    // 2. An override that binds more has to keep to the order its own kernel declares.
    SetBlobBuffer(encoder, inputs[0], 0);
    SetBlobBuffer(encoder, outputs[0], 1);
    encoder->setBuffer(param_buffer_, 0, 2);
    return Status();
}

Status MetalLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Changes the first input and the first output; further blobs keep their type unless a
    // subclass overrides this.
    inputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    outputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    return Status();
}

bool MetalLayerAcc::UseNaiveConstantBlobs() {
    // False sends constants through RawBuffer2MetalBlob, which converts on the GPU; true sends
    // them through RawBuffer2Blob.
    return false;
}

Status MetalLayerAcc::ConfigBuffer2MetalBlobDesc(BlobDesc& desc) {
    // Called after the default half and NC4HW4 settings are written and before the blob is made,
    // so an override can still change them. The upload accepts NC4HW4 or NCHW as the format and
    // refuses others.
    return Status();
}

std::vector<DataFormat> MetalLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    return {DATA_FORMAT_NC4HW4};
}

bool MetalLayerAcc::ComputesDataType(DataType data_type) {
    // Int32 is left out here although Forward lets an int32 output through, so a subclass that
    // computes int32 has to override this.
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_HALF;
}

const std::string& MetalLayerAcc::GetKernelLabel() {
    // Filled from the layer's name on first use and kept, so a later change of the name does not
    // show. Without a layer param the label stays empty.
    if (kernel_label_.empty() && layer_param_) {
        kernel_label_ = layer_param_->name;
    }
    return kernel_label_;
}

Status MetalLayerAcc::GetContextObject(std::shared_ptr<KRNMMetalContextImpl>* object) {
    *object = metal_context_ ? metal_context_->getMetalContextImpl() : nullptr;
    // Covers both a context of another device and a Metal context without an object, so callers
    // can use the object freely after OK.
    if (!*object) {
        LOGE("MetalContext context_object is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalContext context_object is nil");
    }
    return Status();
}

void MetalLayerAcc::SetBlobBuffer(const std::shared_ptr<MTLComputeCommandEncoder>& encoder, Blob* blob, int index) {
    const BlobHandle handle = blob->GetHandle();
    // The byte offset goes along with the buffer, so a blob may start part way into a larger one.
    encoder->setBuffer(mtl_standin::Bridge<MTLBuffer>(handle.base), handle.bytes_offset, index);
}

void MetalLayerAcc::SetChannelCount(const std::shared_ptr<MTLComputeCommandEncoder>& encoder, Blob* blob, int index) {
    const int32_t channels = DimsFunctionUtils::GetDim(blob->GetBlobDesc().dims, 1);
    // setBytes copies the value into the command stream, so the address of a local variable is
    // enough and no buffer has to be kept alive.
    encoder->setBytes(&channels, sizeof(channels), index);
}

Status MetalLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The type test looks at the first output and comes before an encoder is taken, so this early
    // return has nothing to end.
    const DataType output_type = outputs[0]->GetBlobDesc().data_type;
    if (output_type != DATA_TYPE_FLOAT && output_type != DATA_TYPE_HALF && output_type != DATA_TYPE_INT32) {
        LOGE("MetalLayerAcc: DataType must be float or half or int32\n");
        return Status(KRNERR_LAYER_ERR, "MetalLayerAcc: DataType must be float or half or int32");
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    // Every step runs only while the previous ones succeeded; the encoder is
    // ended on every path once it was taken.
    MTLSize threads, groups;
    // The sizes are worked out on each call from the current dims, not kept from Init.
    Status status = ComputeThreadSize(inputs, outputs, threads);
    if (status == KRN_OK) {
        status = ComputeThreadgroupSize(inputs, outputs, groups);
    }
    std::string name;
    if (status == KRN_OK) {
        name = KernelName(inputs, outputs);
        // Becomes a layer error before load is asked for a kernel without a name.
        if (name.empty()) {
            status = Status(KRNERR_LAYER_ERR, "empty kernel name");
        }
    }
    if (status != KRN_OK) {
        // The error paths after the encoder was taken meet here, since EncodeDispatchAndCommit,
        // which otherwise ends it, is not reached.
        if (encoder) {
            encoder->endEncoding();
        }
        return status;
    }
    return EncodeDispatchAndCommit(context_object, encoder, name, threads, inputs, outputs, groups);
}

Status MetalLayerAcc::EncodeDispatchAndCommit(const std::shared_ptr<KRNMMetalContextImpl>& context_object,
                                              const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                              const std::string& kernel_name, const MTLSize& threads,
                                              const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                              const MTLSize& groups) {
    MetalBandwidth bandwidth;
    // Comes before the dispatch because it also fills the bandwidth that both dispatch calls take.
    Status status = context_object->load(kernel_name, encoder, &bandwidth);
    if (status == KRN_OK) {
        status = SetKernelEncoderParam(encoder, inputs, outputs);
    }
    if (status == KRN_OK) {
        // A single zero is enough to drop the explicit size: groups of (8, 8, 1) are used as
        // given, while (8, 0, 1) falls back to dispatchEncoder.
        const bool explicit_groups = groups.width != 0 && groups.height != 0 && groups.depth != 0;
        status = explicit_groups ? context_object->dispatchEncoderThreadsPerGroupGroupsBandwidth(encoder, threads,
                                                                                                 groups, bandwidth)
                                 : context_object->dispatchEncoder(encoder, threads, bandwidth);
    }
    // Ended whatever happened: the command buffer refuses a second encoder
    // while one is open.
    if (encoder) {
        encoder->endEncoding();
    }
    // Commits after success alone, and after endEncoding, as Metal does not allow a command buffer
    // to be committed with an encoder still open.
    if (status == KRN_OK) {
        context_object->commit();
    }
    return status;
}

Status MetalLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool changed_only) {
    if (!constant_resource_) {
        return Status();
    }
    // A working copy of the map, sharing the blobs. The member is replaced at the very end, so a
    // failure half way leaves it with the entries it had.
    auto constant_blobs = constant_blob_map_;
    std::vector<BoundInput> rebound;
    for (Blob* blob : inputs) {
        BlobDesc& desc = blob->GetBlobDesc();
        // Copied because the descriptor behind the reference is overwritten further down, while
        // the name is still needed as the map key.
        const std::string name = desc.name;
        auto constant = constant_resource_->find(name);
        if (constant == constant_resource_->end()) {
            continue;
        }
        // With changed_only set, constants not listed in the flag map are skipped. When there is
        // no flag map, nothing can be ruled out and all of them are loaded again.
        if (changed_only && constant_resource_flag_ &&
            constant_resource_flag_->find(name) == constant_resource_flag_->end()) {
            continue;
        }
        std::shared_ptr<Blob> constant_blob;
        // A blob from an earlier load is passed on, so the upload can write into it again if the
        // dims still match, instead of allocating another.
        auto kept = constant_blobs.find(name);
        if (kept != constant_blobs.end()) {
            constant_blob = kept->second;
        }
        // Taken before the upload, because RawBuffer2MetalBlob gets the input's descriptor by
        // reference and may change it even when it fails later.
        const BoundInput before{blob, blob->GetHandle(), desc, blob->GetFlag()};
        Status status = UseNaiveConstantBlobs() ? RawBuffer2Blob(constant->second.get(), constant_blob)
                                                : RawBuffer2MetalBlob(constant->second.get(), constant_blob, desc);
        if (status != KRN_OK) {
            // The blobs made in this call die with the working map: nothing
            // may keep pointing at them.
            blob->SetBlobDesc(before.desc);
            // Undone in reverse because one blob may appear twice among the inputs. Its second
            // entry records the state after the first rebinding, so the first entry has to be
            // restored last to bring back the original.
            for (auto it = rebound.rbegin(); it != rebound.rend(); ++it) {
                it->blob->SetHandle(it->handle);
                it->blob->SetBlobDesc(it->desc);
                it->blob->SetFlag(it->flag);
            }
            return status;
        }
        // Recorded after a successful upload; for the input that failed, the descriptor is the one
        // thing changed so far, and that is put back separately above.
        rebound.push_back(before);
        constant_blob->SetFlag(DATA_FLAG_CHANGE_NEVER);
        constant_blobs[name] = constant_blob;
        // The input receives the handle, not ownership: constant_blob_map_ keeps the blob, and
        // with it the memory, alive for as long as the input is bound to it.
        blob->SetHandle(constant_blob->GetHandle());
        blob->SetBlobDesc(constant_blob->GetBlobDesc());
        blob->SetFlag(constant_blob->GetFlag());
    }
    // Blobs replaced because of new dims are let go here, after the inputs were pointed at their
    // successors.
    constant_blob_map_ = std::move(constant_blobs);
    return Status();
}

Status MetalLayerAcc::RawBuffer2MetalBlob(RawBuffer* buffer, std::shared_ptr<Blob>& blob, BlobDesc& desc) {
    if (!buffer) {
        LOGE("RawBuffer2MetalBlob: buffer for blob:%s is null\n", desc.name.c_str());
        return Status(KRNERR_PARAM_ERR, "RawBuffer2MetalBlob: buffer is null");
    }
    // A Metal blob holds at least one element.
    if (buffer->GetBytesSize() <= 0) {
        const std::string message = "RawBuffer2MetalBlob: constant " + desc.name + " holds no element";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    const DataType buffer_type = buffer->GetDataType();
    if (buffer_type != DATA_TYPE_FLOAT && buffer_type != DATA_TYPE_HALF) {
        // Whole numbers have no Metal kernel to load them: refused when the
        // instance is made, naming the constant and its type.
        const std::string message = "RawBuffer2MetalBlob: unsupported buffer data type: constant " + desc.name +
                                    " holds " + DataTypeText(buffer_type) + ", which no Metal kernel loads";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    // Kept only at the dims the input has now: a blob of other dims holds
    // another layout, whatever its byte size (a float buffer of half the
    // values has the bytes of a half blob of all of them).
    if (!blob || blob->GetBlobDesc().dims != desc.dims) {
        // These writes go to the input's own descriptor, and the new blob is made from it. The
        // format read further down to pick the kernel is therefore the one
        // ConfigBuffer2MetalBlobDesc left.
        desc.device_type = DEVICE_METAL;
        desc.data_type = DATA_TYPE_HALF;
        desc.data_format = DATA_FORMAT_NC4HW4;
        ConfigBuffer2MetalBlobDesc(desc);
        blob = std::make_shared<Blob>(desc, true);
    }
    if (!blob->GetHandle().base) {
        LOGE("RawBuffer2MetalBlob: Allocate blob failed!\n");
        return Status(KRNERR_COMMAND_QUEUE, "RawBuffer2MetalBlob: Allocate blob failed!");
    }
    // The upload reads as many halves as the blob's dims hold.
    const DimsVector dims = blob->GetBlobDesc().dims;
    const int count = buffer->GetDataCount();
    // Compares unpadded counts: a blob of dims {1, 5, 2, 2} needs 20 values in the buffer,
    // although its storage has room for 32. The kernel adds the padding.
    if (DimsVectorUtils::CheckedCount(dims) != count) {
        LOGE("RawBuffer2MetalBlob: buffer of %d values for blob:%s of %s\n", count, desc.name.c_str(),
             blob->GetBlobDesc().description().c_str());
        return Status(KRNERR_PARAM_ERR, "RawBuffer2MetalBlob: buffer size does not match blob dims");
    }
    std::shared_ptr<MTLBuffer> source;
    if (buffer_type == DATA_TYPE_FLOAT) {
        // Floats are narrowed on the CPU, so the kernel reads halves whichever type the constant
        // had: 6 floats of 24 bytes become 12 bytes.
        std::vector<uint16_t> halves(static_cast<size_t>(count));
        if (ConvertFromFloatToHalf(buffer->data<float>(), halves.data(), count) != 0) {
            LOGE("RawBuffer2MetalBlob: Convert buffer from float to half failed!\n");
            return Status(KRNERR_COMMAND_QUEUE, "RawBuffer2MetalBlob: Convert buffer from float to half failed!");
        }
        RETURN_ON_NEQ(NewMetalBufferWithBytes(halves.data(), halves.size() * sizeof(uint16_t), &source), KRN_OK);
    } else {
        // Halves go over as raw bytes, two for each value.
        RETURN_ON_NEQ(NewMetalBufferWithBytes(buffer->data<char>(), static_cast<size_t>(count) * 2, &source), KRN_OK);
    }

    MetalBlobConvertParams params;
    // For dims {2, 5, 3, 4} size is 12, channel 5, slice 2 and batch 2.
    params.size = DimsFunctionUtils::GetDimProduct(dims, 2);
    params.channel = DimsFunctionUtils::GetDim(dims, 1);
    params.slice = MetalSlices(params.channel);
    params.batch = DimsFunctionUtils::GetDim(dims, 0);
    std::shared_ptr<MTLBuffer> params_buffer;
    RETURN_ON_NEQ(NewMetalParamBuffer(params, &params_buffer), KRN_OK);
    std::string kernel;
    MTLSize threads;
    // A thread writes a channel quad in NC4HW4 and a single value in NCHW, so with those dims the
    // grid is 12 x 2 x 2 or 12 x 5 x 2.
    if (desc.data_format == DATA_FORMAT_NC4HW4) {
        kernel = "data_converter_nchw_2_nc4hw4_ftype_identity";
        threads = MTLSizeMake(params.size, params.slice, params.batch);
    } else if (desc.data_format == DATA_FORMAT_NCHW) {
        kernel = "data_converter_nchw";
        threads = MTLSizeMake(params.size, params.channel, params.batch);
    } else {
        LOGE("RawBuffer2MetalBlob: unsupported data_format: %d\n", static_cast<int>(desc.data_format));
        return Status(KRNERR_PARAM_ERR, "RawBuffer2MetalBlob: unsupported data_format");
    }

    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    context_object->commit(true);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    // Tested before use, as the binding and endEncoding calls below go through the pointer
    // directly.
    if (!encoder) {
        LOGE("ERROR: RawBuffer2MetalBlob cannot allocate new encoder for blob with name (%s) \n", desc.name.c_str());
        return Status(KRNERR_PARAM_ERR, "RawBuffer2MetalBlob cannot allocate new encoder for blob");
    }
    MetalBandwidth bandwidth;
    Status status = context_object->load(kernel, encoder, &bandwidth);
    if (status == KRN_OK) {
        // The destination is bound at 0 and the source at 1, the reverse of the input and output
        // order in SetKernelEncoderParam.
        SetBlobBuffer(encoder, blob.get(), 0);
        encoder->setBuffer(source, 0, 1);
        encoder->setBuffer(params_buffer, 0, 2);
        status = context_object->dispatchEncoder(encoder, threads, bandwidth);
    }
    // Ended before the status is looked at, so a failed load or dispatch does not leave the
    // encoder open for the next user of the shared context.
    encoder->endEncoding();
    if (status == KRN_OK) {
        context_object->commit();
    }
    return status;
}

}  // namespace krni
