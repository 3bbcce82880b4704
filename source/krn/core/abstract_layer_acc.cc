/*
 * Supplies the shared behaviour of layer implementations: settling blob data formats at Init and
 * providing output memory during a run. Init passes each blob to ResolveBlobDataFormat, which asks
 * the derived class through SupportDataFormat. When constant folding, BeforeForward infers output
 * shapes first, because AllocateRuntimeOutputBlob sizes memory from the blob descriptions. The
 * remaining hooks succeed without doing anything until a derived class overrides them.
 */
#include "krn/core/abstract_layer_acc.h"

#include <algorithm>
#include <climits>

#include "krn/core/abstract_device.h"
#include "krn/core/blob_memory.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/macro.h"

namespace krni {

AbstractLayerAcc::~AbstractLayerAcc() = default;

Status AbstractLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                              const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    for (Blob* blob : outputs) {
        RETURN_ON_NEQ(ResolveBlobDataFormat(blob, BLOB_OUTPUT), KRN_OK);
    }
    for (Blob* blob : inputs) {
        RETURN_ON_NEQ(ResolveBlobDataFormat(blob, BLOB_INPUT), KRN_OK);
    }
    return Status();
}

Status AbstractLayerAcc::BeforeForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // In other modes the output shapes are left as they are.
    if (runtime_mode_ == RUNTIME_MODE_CONST_FOLD) {
        return InferRuntimeOutputShape(inputs, outputs);
    }
    return Status();
}

Status AbstractLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status AbstractLayerAcc::AllocateRuntimeOutputBlob(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    for (Blob* blob : outputs) {
        if (!blob->NeedAllocateInForward()) {
            continue;
        }
        // Tested per blob, so a layer whose outputs need no memory here can run without a pool.
        if (!runtime_blob_pool_) {
            return Status(KRNERR_LAYER_ERR, "layer acc has no runtime_blob_pool_");
        }
        // Dims met while running are checked as planned ones are.
        RETURN_ON_NEQ(CheckBlobDims(blob->GetBlobDesc()), KRN_OK);
        // The pool's own device computes the size, as the memory is borrowed from that pool.
        BlobMemorySizeInfo size_info = runtime_blob_pool_->GetDevice()->Calculate(blob->GetBlobDesc());
        // The bound of planned memory holds for memory met while running:
        // dims a model gives (a pad of 2^31) would otherwise allocate without end.
        if (runtime_blob_pool_->GetAllBlobMemorySize() + GetBlobMemoryBytesSize(size_info) > INT_MAX) {
            LOGE("blob memory size overflow\n");
            return Status(KRNERR_INST_ERR, "blob memory size overflow");
        }
        BlobMemory* memory = runtime_blob_pool_->BorrowBlobMemory(0, size_info, true);
        // The handle is read after the allocation has succeeded; on failure this blob keeps its
        // old handle, while outputs handled earlier in the loop keep their new ones.
        RETURN_ON_NEQ(memory->AllocateHandle(), KRN_OK);
        blob->SetHandle(memory->GetHandle());
    }
    return Status();
}

Status AbstractLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool flag) {
    return Status();
}

Status AbstractLayerAcc::AfterForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

bool AbstractLayerAcc::ComputesDataType(DataType data_type) {
    return true;
}

bool AbstractLayerAcc::ComputesInt8ZeroPoints() {
    return true;
}

Status AbstractLayerAcc::ResolveBlobDataFormat(Blob* blob, BlobType blob_type) {
    // A copy: a changed format reaches the blob only through SetBlobDesc below.
    BlobDesc desc = blob->GetBlobDesc();
    const std::vector<DataFormat> formats =
        SupportDataFormat(desc.data_type, static_cast<int>(desc.dims.size()), blob_type);
    // Has to come before formats[0], which an empty list does not have.
    if (formats.empty()) {
        return Status(KRNERR_DEVICE_DATA_FORMAT, "unsupported data format for device acc");
    }
    if (desc.data_format == DATA_FORMAT_AUTO) {
        // The order of SupportDataFormat matters: its first entry becomes the blob's format. From
        // then on the format is set, so another acceleration resolving the same blob must support
        // it and cannot choose again.
        desc.data_format = formats[0];
        blob->SetBlobDesc(desc);
        return Status();
    }
    // A set format is only checked, never converted or replaced.
    if (std::find(formats.begin(), formats.end(), desc.data_format) == formats.end()) {
        return Status(KRNERR_DEVICE_DATA_FORMAT, "unsupported data format for device acc");
    }
    return Status();
}

void AbstractLayerAcc::SetRuntimeBlobMemoryPool(BlobMemoryPool* runtime_blob_pool) {
    // Only the pointer is kept, so the pool must outlive its use here, and it must be set before
    // AllocateRuntimeOutputBlob meets an output to allocate.
    runtime_blob_pool_ = runtime_blob_pool;
}

void AbstractLayerAcc::SetConstantResource(ConstantResource* constant_resource) {
    constant_resource_ = constant_resource;
}

void AbstractLayerAcc::SetConstantResourceFlag(ConstantResourceFlag* constant_resource_flag) {
    constant_resource_flag_ = constant_resource_flag;
}

void AbstractLayerAcc::SetRuntimeMode(RuntimeMode runtime_mode) {
    // Read at each BeforeForward, so a change takes effect from the next run.
    runtime_mode_ = runtime_mode;
}

}  // namespace krni
