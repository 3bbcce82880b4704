#include "krn/utils/blob_transfer_utils.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "krn/core/abstract_device.h"
#include "krn/core/macro.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

// Bytes of count elements of the type; -1 for an unknown type, a negative
// count or more than INT_MAX bytes (raw buffers are int-sized).
int64_t ByteSize(int64_t count, DataType data_type) {
    const int element = DataTypeUtils::GetBytesSize(data_type);
    if (element <= 0 || count < 0) {
        return -1;
    }
    const int64_t bytes = count * element;
    return bytes > INT_MAX ? -1 : bytes;
}

// Product of the dims in 64 bits; -1 for a negative dim or more than INT_MAX.
int64_t ElementCount(const DimsVector& dims) {
    int64_t count = 1;
    for (int dim : dims) {
        if (dim < 0) {
            return -1;
        }
        count *= dim;
        if (count > INT_MAX) {
            return -1;
        }
    }
    return count;
}

char* HandleData(const BlobHandle& handle) {
    return handle.base ? static_cast<char*>(handle.base) + handle.bytes_offset : nullptr;
}

}  // namespace

// Copies src into dst with a copy operation of the device of `via`.
template <typename Op>
Status CopyThroughDevice(Blob* dst, Blob* src, Blob* via, Op op) {
    CHECK_PARAM_NULL(dst);
    CHECK_PARAM_NULL(src);
    AbstractDevice* device = GetDevice(via->GetBlobDesc().device_type);
    if (!device) {
        return Status(KRNERR_DEVICE_NOT_SUPPORT);
    }
    BlobHandle dst_handle = dst->GetHandle();
    BlobHandle src_handle = src->GetHandle();
    return op(device, &dst_handle, &src_handle, src->GetBlobDesc());
}

Status CopyToDevice(Blob* dst, Blob* src, void* command_queue) {
    return CopyThroughDevice(dst, src, dst,
                             [&](AbstractDevice* device, BlobHandle* to, BlobHandle* from, BlobDesc& desc) {
                                 return device->CopyToDevice(to, from, desc, command_queue);
                             });
}

Status CopyFromDevice(Blob* dst, Blob* src, void* command_queue) {
    return CopyThroughDevice(dst, src, src,
                             [&](AbstractDevice* device, BlobHandle* to, BlobHandle* from, BlobDesc& desc) {
                                 return device->CopyFromDevice(to, from, desc, command_queue);
                             });
}

Status Blob2RawBuffer(Blob* blob, std::shared_ptr<RawBuffer>& buffer) {
    if (!blob) {
        return Status(KRNERR_PARAM_ERR, "blob is null");
    }
    const BlobDesc& desc = blob->GetBlobDesc();
    if (desc.device_type != DEVICE_NAIVE) {
        LOGE("Blob2RawBuffer dont support device type: %d\n", static_cast<int>(desc.device_type));
        return Status(KRNERR_PARAM_ERR, "Blob2RawBuffer dont support device type");
    }
    const char* data = HandleData(blob->GetHandle());
    const int64_t count = desc.dims.empty() ? (data ? 1 : 0) : ElementCount(desc.dims);
    const int64_t bytes = ByteSize(count, desc.data_type);
    if (bytes < 0) {
        LOGE("Blob2RawBuffer cannot size blob %s\n", desc.description().c_str());
        return Status(KRNERR_PARAM_ERR, "Blob2RawBuffer invalid blob size");
    }
    if (bytes > 0 && !data) {
        return Status(KRNERR_PARAM_ERR, "Blob2RawBuffer blob has no data");
    }
    if (!buffer || buffer->GetBytesSize() != bytes) {
        buffer = std::make_shared<RawBuffer>(static_cast<int>(bytes));
    }
    buffer->SetDataType(desc.data_type);
    buffer->SetBufferDims(desc.dims);
    if (bytes > 0) {
        std::memcpy(buffer->data<char>(), data, static_cast<size_t>(bytes));
    }
    return Status();
}

Status RawBuffer2Blob(RawBuffer* buffer, std::shared_ptr<Blob>& blob) {
    if (!buffer) {
        LOGE("RawBuffer2Blob:: buffer is null \n");
        return Status(KRNERR_PARAM_ERR, "RawBuffer2Blob:: buffer is null");
    }
    const int64_t bytes = buffer->GetBytesSize();
    // A blob of other dims is replaced even where its size fits: its readers
    // go by its dims (a constant reloaded at a reshape to dims of as many
    // values kept the old ones).
    if (!blob || blob->GetBlobDesc().dims != buffer->GetBufferDims() ||
        ByteSize(ElementCount(blob->GetBlobDesc().dims), blob->GetBlobDesc().data_type) != bytes) {
        BlobDesc desc;
        desc.device_type = DEVICE_NAIVE;
        desc.data_type = buffer->GetDataType();
        desc.data_format = DATA_FORMAT_AUTO;
        desc.dims = buffer->GetBufferDims();
        // The buffer's dims size the new blob's memory: they must describe its bytes.
        if (ByteSize(ElementCount(desc.dims), desc.data_type) != bytes && bytes > 0) {
            LOGE("RawBuffer2Blob:: buffer of %d bytes does not match its dims\n", static_cast<int>(bytes));
            return Status(KRNERR_PARAM_ERR, "RawBuffer2Blob:: buffer size does not match its dims");
        }
        blob = std::make_shared<Blob>(desc, bytes > 0);
    }
    char* data = HandleData(blob->GetHandle());
    if (bytes > 0 && !data) {
        LOGE("RawBuffer2Blob:: blob has no memory\n");
        return Status(KRNERR_PARAM_ERR, "RawBuffer2Blob:: blob has no memory");
    }
    if (bytes > 0) {
        std::memcpy(data, buffer->data<char>(), static_cast<size_t>(bytes));
    }
    return Status();
}

}  // namespace krni
