/*
 * Sizes, allocates, frees and copies blob and mat memory for the Metal device, and picks the
 * acceleration and layout of a layer type. Both Allocate overloads hand out a raw pointer that
 * carries one reference, which Free gives back; sizes for the mat overload and for copies come
 * from Calculate, so the two agree on padding. Copies run on the CPU through a buffer's contents.
 * The creator and layout maps are static, filled by the registration calls and read when
 * accelerations and layouts are asked for.
 */
#include "krn/device/metal/metal_device.h"

#include <memory>

#include <cstdint>
#include <cstring>
#include <utility>

#include "krn/core/macro.h"
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_texture.h"

namespace krni {

namespace {

// Missing trailing dims count as 1, so a blob of dims {2, 5} is sized like {2, 5, 1, 1}.
int64_t MetalDimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

Status MetalAllocateFailed(int64_t bytes) {
    LOGE("MetalDevice::Allocate of %lld bytes failed\n", static_cast<long long>(bytes));
    return Status(KRNERR_PARAM_ERR, "MetalDevice::Allocate failed");
}

// The Metal side of a copy: `bytes` bytes at the handle's offset in its
// buffer's CPU contents.
Status MetalCopyBytes(const BlobHandle* handle, int64_t bytes, unsigned char** data) {
    // A null handle is bridged as a null base, so it takes the same error path as a handle without
    // a buffer, and handle->bytes_offset is read further down with no test of its own.
    std::shared_ptr<MTLBuffer> buffer = mtl_standin::Bridge<MTLBuffer>(handle ? handle->base : nullptr);
    if (!buffer) {
        return Status(KRNERR_CONTEXT_ERR, "MetalDevice buffer is nil");
    }
    auto* contents = static_cast<unsigned char*>(buffer->contents());
    // Buffers from the size-info Allocate have private storage and stop here; those from the mat
    // Allocate are shared and pass.
    if (!contents) {
        LOGE("metal buffer contents is nil: a private buffer has no CPU contents\n");
        return Status(KRNERR_COMMAND_QUEUE, "metal buffer contents is nil");
    }
    const uint64_t length = buffer->length();
    // The offset is tested first and the room left is found by subtraction, so neither side can
    // wrap in unsigned arithmetic. With length 100 and offset 90, a copy of 20 bytes is refused
    // because 20 > 10.
    if (handle->bytes_offset > length || static_cast<uint64_t>(bytes) > length - handle->bytes_offset) {
        LOGE("metal buffer too small: %llu bytes at offset %llu of %llu\n", static_cast<unsigned long long>(bytes),
             static_cast<unsigned long long>(handle->bytes_offset), static_cast<unsigned long long>(length));
        return Status(KRNERR_COMMAND_QUEUE, "metal buffer too small");
    }
    *data = contents + handle->bytes_offset;
    return Status();
}

// Copies the blob's bytes between host memory and a buffer's contents.
Status MetalCopy(MetalDevice* device, const BlobHandle* metal, const BlobHandle* host, BlobDesc& desc,
                 void* command_queue, bool to_device) {
    // The queue must be present, but nothing is encoded on it: the bytes are moved on the calling
    // thread.
    if (!command_queue) {
        return Status(KRNERR_CONTEXT_ERR, "Error: command_queue is nil context");
    }
    BlobMemorySizeInfo size_info = device->Calculate(desc);
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    // An empty blob succeeds before either handle is looked at. Past this point the count is
    // positive, which the unsigned casts in the bounds check and in the moves rely on.
    if (bytes <= 0) {
        return Status();
    }
    if (!host || !host->base) {
        return Status(KRNERR_PARAM_ERR, "MetalDevice copy handle is null");
    }
    unsigned char* data = nullptr;
    RETURN_ON_NEQ(MetalCopyBytes(metal, bytes, &data), KRN_OK);
    unsigned char* host_data = static_cast<unsigned char*>(host->base) + host->bytes_offset;
    // memmove rather than memcpy allows the host pointer to lie inside the same buffer's contents,
    // where the two ranges may overlap.
    if (to_device) {
        std::memmove(data, host_data, static_cast<size_t>(bytes));
    } else {
        std::memmove(host_data, data, static_cast<size_t>(bytes));
    }
    return Status();
}

}  // namespace

MetalDevice::MetalDevice(DeviceType device_type) : AbstractDevice(device_type) {}

MetalDevice::~MetalDevice() = default;

BlobMemorySizeInfo MetalDevice::Calculate1DMemorySize(BlobDesc& desc) {
    BlobMemorySizeInfo info;
    info.data_type = desc.data_type;
    const DimsVector& dims = desc.dims;
    int64_t count = DimsVectorUtils::CheckedCount(dims);
    // NC4HW4 rounds channels up to whole quads: dims {1, 5, 4, 4} give 2 slices * 16 plane * 4 =
    // 128 elements, against 80 unpadded. A negative count skips this step and reaches the cast as
    // it is.
    if (count >= 0 && desc.data_format == DATA_FORMAT_NC4HW4) {
        const int64_t slices = (MetalDimAt(dims, 1) + 3) / 4;
        const int64_t plane = dims.size() > 2 ? DimsVectorUtils::CheckedCount(dims, 2) : 1;
        count = DimsVectorUtils::CheckedProduct({MetalDimAt(dims, 0), slices, plane, 4});
    }
    // The whole blob is described by a single dim, its element count, narrowed from 64 bits
    // without wrapping.
    info.dims.push_back(DataTypeUtils::SaturateCast(count));
    return info;
}

BlobMemorySizeInfo MetalDevice::Calculate(BlobDesc& desc) {
    return Calculate1DMemorySize(desc);
}

Status MetalDevice::Allocate(void** handle, MatType mat_type, DimsVector dims) {
    if (!handle) {
        return Status();
    }
    if (mat_type != NCHW_FLOAT && mat_type != NC_INT32 && mat_type != N8UC4) {
        LOGE("unsupport mat type: %d\n", static_cast<int>(mat_type));
        return Status(KRNERR_PARAM_ERR, "unsupport mat type");
    }
    std::shared_ptr<MTLDevice> gpu = KRNMetalDeviceImpl::sharedDevice();
    if (mat_type == N8UC4) {
        // Width and height are the last two dims, so {720, 1280} and {1, 4, 720, 1280} both give a
        // texture 1280 wide and 720 high. Fewer than two dims leave the height at 0 and are
        // refused; a negative value must not reach the unsigned casts, where it would become huge.
        const int64_t width = dims.empty() ? 0 : dims.back();
        const int64_t height = dims.size() < 2 ? 0 : dims[dims.size() - 2];
        if (width <= 0 || height <= 0) {
            return MetalAllocateFailed(0);
        }
        // The last argument asks for no mipmaps. This pixel format takes 4 bytes a pixel, hence
        // the width * height * 4 reported on failure.
        auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
            MTLPixelFormatBGRA8Unorm, static_cast<NSUInteger>(width), static_cast<NSUInteger>(height), false);
        descriptor->setUsage(MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite);
        std::shared_ptr<MTLTexture> texture = gpu->newTextureWithDescriptor(*descriptor);
        if (!texture) {
            return MetalAllocateFailed(width * height * 4);
        }
        *handle = mtl_standin::BridgingRetain(texture);
        return Status();
    }
    // A temporary descriptor sends the mat through the same size calculation as blobs. NCHW means
    // no channel padding: dims {1, 3, 2, 2} are 12 elements, 48 bytes.
    BlobDesc desc;
    desc.device_type = DEVICE_METAL;
    desc.data_type = mat_type == NC_INT32 ? DATA_TYPE_INT32 : DATA_TYPE_FLOAT;
    desc.data_format = DATA_FORMAT_NCHW;
    desc.dims = dims;
    BlobMemorySizeInfo size_info = Calculate(desc);
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    // A negative size is caught before the cast to an unsigned length; it then fails like a buffer
    // the GPU refused.
    std::shared_ptr<MTLBuffer> buffer =
        bytes < 0 ? nullptr : gpu->newBufferWithLength(static_cast<NSUInteger>(bytes), MTLResourceStorageModeShared);
    if (!buffer) {
        return MetalAllocateFailed(bytes);
    }
    *handle = mtl_standin::BridgingRetain(buffer);
    return Status();
}

Status MetalDevice::Allocate(void** handle, BlobMemorySizeInfo& size_info) {
    if (!handle) {
        return Status();
    }
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    // Private storage is reachable by the GPU alone, so data gets into such a blob by encoded
    // work, not through contents().
    std::shared_ptr<MTLBuffer> buffer =
        bytes < 0 ? nullptr
                  : KRNMetalDeviceImpl::sharedDevice()->newBufferWithLength(static_cast<NSUInteger>(bytes),
                                                                            MTLResourceStorageModePrivate);
    if (!buffer) {
        return MetalAllocateFailed(bytes);
    }
    *handle = mtl_standin::BridgingRetain(buffer);
    return Status();
}

Status MetalDevice::Free(void* handle) {
    if (handle) {
        // Gives back the reference taken by BridgingRetain, so one Allocate is matched by one
        // Free.
        mtl_standin::BridgingRelease(handle);
    }
    return Status();
}

Status MetalDevice::CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) {
    // MetalCopy takes the Metal side first and the host side second, whichever way the bytes go.
    return MetalCopy(this, dst, src, desc, command_queue, true);
}

Status MetalDevice::CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) {
    // Here the source is the Metal side, so the arguments are swapped.
    return MetalCopy(this, src, dst, desc, command_queue, false);
}

AbstractLayerAcc* MetalDevice::CreateLayerAcc(LayerType type) {
    auto& creators = GetLayerCreatorMap();
    auto it = creators.find(type);
    // A null creator stored for the type counts as none, and the host adapter is used.
    if (it != creators.end() && it->second) {
        return it->second->CreateLayerAcc(type);
    }
    return new MetalCpuAdapterAcc(type);
}

AbstractLayerAcc* MetalDevice::CreateQuantisedLayerAcc(LayerType type, const Int8ScaleRecords& records) {
    return new MetalCpuAdapterAcc(type, records);
}

AbstractLayerAcc* MetalDevice::CreateLayerAccComputing(LayerType type, DataType data_type) {
    // The adapter has to exist before it can be asked about the data type. On a no the unique_ptr
    // destroys it; on a yes release() passes ownership to the caller.
    auto adapter = std::make_unique<MetalCpuAdapterAcc>(type);
    return adapter->ComputesDataType(data_type) ? adapter.release() : nullptr;
}

Context* MetalDevice::CreateContext(int device_id) {
    return new MetalContext();
}

std::shared_ptr<ImplementedLayout> MetalDevice::GetImplementedLayout(LayerType type) {
    auto& layouts = GetLayerLayoutMap();
    auto it = layouts.find(type);
    // A registered layout is returned as the stored object itself, not a copy, so a change made
    // through the result shows in the registry.
    if (it == layouts.end() || !it->second) {
        return std::make_shared<ImplementedLayout>();
    }
    return it->second;
}

NetworkType MetalDevice::ConvertAutoNetworkType() {
    return NETWORK_TYPE_DEFAULT;
}

// Float values, stored as halves, and int32 for indices and the kinds the
// host adapter computes in it.
bool MetalDevice::ComputesDataType(DataType data_type) const {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_HALF || data_type == DATA_TYPE_INT32;
}

int64_t MetalDevice::LargestBlobMemoryBytes() const {
    return static_cast<int64_t>(KRNMetalDeviceImpl::sharedDevice()->maxBufferLength());
}

Status MetalDevice::CheckExternalMemory(void* memory, int64_t bytes) {
    std::shared_ptr<MTLBuffer> buffer = mtl_standin::Bridge<MTLBuffer>(memory);
    if (!buffer) {
        LOGE("SetForwardMemory: %p is not the handle of a Metal buffer\n", memory);
        return Status(KRNERR_PARAM_ERR, "SetForwardMemory: memory is not a Metal buffer");
    }
    // The sign is tested before the cast, so a size of zero or below accepts a buffer of whatever
    // length instead of turning into a huge unsigned number.
    if (bytes > 0 && buffer->length() < static_cast<uint64_t>(bytes)) {
        LOGE("SetForwardMemory: a Metal buffer of %llu bytes for %lld bytes of blobs\n",
             static_cast<unsigned long long>(buffer->length()), static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "SetForwardMemory: the Metal buffer is smaller than the forward memory");
    }
    return Status();
}

Status MetalDevice::RegisterLayerAccCreator(LayerType type, LayerAccCreator* creator) {
    // The map's shared_ptr takes ownership, so the creator must come from new and be registered
    // once: a second shared_ptr made from the same raw pointer would delete it again.
    GetLayerCreatorMap()[type] = std::shared_ptr<LayerAccCreator>(creator);
    return Status();
}

Status MetalDevice::RegisterLayerLayout(LayerType type, std::shared_ptr<ImplementedLayout> layout) {
    GetLayerLayoutMap()[type] = std::move(layout);
    return Status();
}

std::map<LayerType, std::shared_ptr<LayerAccCreator>>& MetalDevice::GetLayerCreatorMap() {
    // Built on the first call, so a static registration object in another source file can fill the
    // map whatever the order of initialisation. The layout map works the same way.
    static std::map<LayerType, std::shared_ptr<LayerAccCreator>> creator_map;
    return creator_map;
}

std::map<LayerType, std::shared_ptr<ImplementedLayout>>& MetalDevice::GetLayerLayoutMap() {
    static std::map<LayerType, std::shared_ptr<ImplementedLayout>> layout_map;
    return layout_map;
}

std::shared_ptr<ImplementedLayout> MetalAppendImplementedLayout(LayerType type, DataFormat format) {
    return AppendImplementedLayout<MetalDevice>(DEVICE_METAL, type, format);
}

// Constructed during static initialisation, which registers the device class under DEVICE_METAL
// without a call from elsewhere.
TypeDeviceRegister<MetalDevice> g_metal_device_register(DEVICE_METAL);

}  // namespace krni
