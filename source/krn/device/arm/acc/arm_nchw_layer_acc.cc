/*
 * Lets routines that work on dense NCHW data serve layers whose blobs are stored in channel
 * blocks. A subclass forward calls AllocConvertBuffer first, then UnPackInputs, runs its routine
 * on the pointers from GetNchwBlobVector, and ends with PackOutputs. The scratch vectors are the
 * state these steps share. Both conversions stop at the shorter of the real and scratch lists, so
 * without the first step on a new instance they convert nothing.
 */
#include "krn/device/arm/acc/arm_nchw_layer_acc.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"

namespace krni {

namespace {

// Points (and when needed makes) the scratch blob of `real` at workspace slot `slot`.
Status BindScratch(ArmContext* context, Blob* real, int64_t count, int slot, std::shared_ptr<Blob>& scratch) {
    const BlobDesc& desc = real->GetBlobDesc();
    const int64_t element = DataTypeUtils::GetBytesSize(desc.data_type);
    const int64_t dims_count = DimsVectorUtils::CheckedCount(desc.dims);
    // The larger size wins: dims of 24 elements with a request of 30 give 30, while a request of
    // 10 still gives 24.
    count = std::max(count, dims_count);
    // Dividing INT_MAX avoids an overflow in count * element, and testing element first keeps that
    // division from being by zero. For float the limit is 536870911 elements.
    if (element <= 0 || dims_count < 0 || count < 0 || count > INT_MAX / element) {
        return Status(KRNERR_PARAM_ERR, "arm nchw scratch size is invalid");
    }
    // An empty tensor still gets a (one byte) slot, so its pointer is valid.
    void* memory = context ? context->GetSharedWorkSpace(static_cast<size_t>(std::max<int64_t>(count * element, 1)),
                                                         slot)
                           : nullptr;
    if (!memory) {
        return Status(KRNERR_INST_ERR, "arm workspace allocation failed");
    }
    BlobHandle handle;
    handle.base = memory;
    handle.bytes_offset = 0;
    if (!scratch) {
        scratch = std::make_shared<Blob>(desc, handle);
    } else {
        // The object stays the same while descriptor and memory are renewed, since both the dims
        // and the workspace address may differ from the last forward.
        scratch->GetBlobDesc() = desc;
        scratch->SetHandle(handle);
    }
    return Status();
}

// Channels per block: 8 for half, 4 for every other type. The batch strides of both conversions
// are built on it, so it must agree with the layout UnpackCX and PackCX use for that type.
template <typename T>
constexpr size_t BlockWidth() {
    return std::is_same<T, half_float::half>::value ? 8 : 4;
}

// Elements per channel, the product of the axes from 2 on: 2x5x3x4 gives 12. Dims of two axes or
// fewer have a plane of 1.
size_t PlaneOf(const DimsVector& dims) {
    return dims.size() > 2 ? static_cast<size_t>(DimsVectorUtils::Count(dims, 2)) : 1;
}

}  // namespace

ArmNchwLayerAcc::~ArmNchwLayerAcc() {
    nchw_blob_in_.clear();
    nchw_blob_out_.clear();
}

Status ArmNchwLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status(KRNERR_LAYER_ERR, "CALL ERROR: NCHW BASE TYPE, NOT IMPLEMENT");
}

int64_t ArmNchwLayerAcc::NchwOutputCount(const std::vector<Blob*>& inputs, size_t index, Blob* output) {
    return DimsVectorUtils::CheckedCount(output->GetBlobDesc().dims);
}

Status ArmNchwLayerAcc::AllocConvertBuffer(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // An unchanged size keeps the blobs of the last forward for BindScratch to reuse; added
    // entries start null and are created there.
    nchw_blob_in_.resize(inputs.size());
    nchw_blob_out_.resize(outputs.size());
    // The counter runs on from inputs to outputs, so no two scratch blobs of a forward are given
    // the same slot.
    int slot = 0;
    for (size_t i = 0; i < inputs.size(); ++i, ++slot) {
        const int64_t count = DimsVectorUtils::CheckedCount(inputs[i]->GetBlobDesc().dims);
        RETURN_ON_NEQ(BindScratch(context_, inputs[i], count, slot, nchw_blob_in_[i]), KRN_OK);
    }
    for (size_t i = 0; i < outputs.size(); ++i, ++slot) {
        RETURN_ON_NEQ(BindScratch(context_, outputs[i], NchwOutputCount(inputs, i, outputs[i]), slot, nchw_blob_out_[i]),
                      KRN_OK);
    }
    return Status();
}

template <typename T>
Status ArmNchwLayerAcc::UnPackInputs(const std::vector<Blob*>& inputs) {
    constexpr size_t block = BlockWidth<T>();
    for (size_t i = 0; i < inputs.size() && i < nchw_blob_in_.size(); ++i) {
        const DimsVector& dims = inputs[i]->GetBlobDesc().dims;
        const size_t batch = static_cast<size_t>(DimsFunctionUtils::GetDim(dims, 0));
        const size_t channel = static_cast<size_t>(DimsFunctionUtils::GetDim(dims, 1));
        const size_t plane = PlaneOf(dims);
        const T* src = reinterpret_cast<const T*>(GetBlobHandlePtr(inputs[i]->GetHandle()));
        T* dst = reinterpret_cast<T*>(GetBlobHandlePtr(nchw_blob_in_[i]->GetHandle()));
        for (size_t n = 0; n < batch; ++n) {
            // The source steps by whole blocks and the destination by real channels. For float
            // with 5 channels and a plane of 12, a packed batch is 8 * 12 = 96 elements and a
            // dense one 60.
            UnpackCX<T, T>(dst + n * channel * plane, src + n * ((channel + block - 1) / block * block) * plane,
                           plane, channel);
        }
    }
    return Status();
}

template <typename T>
Status ArmNchwLayerAcc::PackOutputs(const std::vector<Blob*>& outputs) {
    constexpr size_t block = BlockWidth<T>();
    for (size_t i = 0; i < outputs.size() && i < nchw_blob_out_.size(); ++i) {
        // Taken over before the strides are worked out, so the loop below follows the dims the
        // routine left. The memory of the real blob is not resized here and must already hold them
        // in packed form.
        outputs[i]->GetBlobDesc().dims = nchw_blob_out_[i]->GetBlobDesc().dims;
        const DimsVector& dims = outputs[i]->GetBlobDesc().dims;
        const size_t batch = static_cast<size_t>(DimsFunctionUtils::GetDim(dims, 0));
        const size_t channel = static_cast<size_t>(DimsFunctionUtils::GetDim(dims, 1));
        const size_t plane = PlaneOf(dims);
        const T* src = reinterpret_cast<const T*>(GetBlobHandlePtr(nchw_blob_out_[i]->GetHandle()));
        T* dst = reinterpret_cast<T*>(GetBlobHandlePtr(outputs[i]->GetHandle()));
        for (size_t n = 0; n < batch; ++n) {
            PackCX<T, T>(dst + n * ((channel + block - 1) / block * block) * plane, src + n * channel * plane, plane,
                         channel);
        }
    }
    return Status();
}

// Order is kept, so pointer i belongs to layer input or output i. The pointers last only as long
// as the scratch vector holds its blobs.
std::vector<Blob*> ArmNchwLayerAcc::GetNchwBlobVector(const std::vector<std::shared_ptr<Blob>>& blobs) {
    std::vector<Blob*> plain;
    plain.reserve(blobs.size());
    for (const auto& blob : blobs) {
        plain.push_back(blob.get());
    }
    return plain;
}

// The template bodies are in this source file, so subclasses elsewhere can link only against the
// types listed here. A further type needs a line for each direction and a fitting BlockWidth.
template Status ArmNchwLayerAcc::UnPackInputs<float>(const std::vector<Blob*>&);
template Status ArmNchwLayerAcc::UnPackInputs<half_float::half>(const std::vector<Blob*>&);
template Status ArmNchwLayerAcc::PackOutputs<float>(const std::vector<Blob*>&);
template Status ArmNchwLayerAcc::PackOutputs<half_float::half>(const std::vector<Blob*>&);
template Status ArmNchwLayerAcc::UnPackInputs<int32_t>(const std::vector<Blob*>&);
template Status ArmNchwLayerAcc::PackOutputs<int32_t>(const std::vector<Blob*>&);

}  // namespace krni
