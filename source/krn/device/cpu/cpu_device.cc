/*
 * Backs the CPU device with host memory and a table of layer creators. A mat request becomes an
 * element count and type, then a one-dimensional size request that takes the same malloc path as a
 * blob. Copies to and from the device share one helper, as both sides are host memory. Registrars
 * fill the creator table during static initialisation, and CreateLayerAcc later looks layer types
 * up in it.
 */
#include "krn/device/cpu/cpu_device.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/cpu/cpu_context.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

// Sizes are multiplied in 64 bits and held at this cap, well above the largest
// mat we accept and far from overflowing when scaled by an element size.
constexpr int64_t kSizeCap = int64_t(1) << 40;

// Compares a with kSizeCap / b before multiplying, so a * b is computed only when it fits under
// the cap. Both factors must be non-negative; Allocate refuses negative dims before any get here.
int64_t CappedProduct(int64_t a, int64_t b) {
    if (a == 0 || b == 0) {
        return 0;
    }
    return a > kSizeCap / b ? kSizeCap : std::min(a * b, kSizeCap);
}

// An empty dims vector counts as 1, the empty product; a single zero dim makes the count 0.
int64_t CappedCount(const DimsVector& dims) {
    int64_t count = 1;
    for (int dim : dims) {
        count = CappedProduct(count, dim);
    }
    return count;
}

// Element count and type of the memory of a mat; false for a type the CPU has no mats of.
bool MatMemoryRequest(MatType mat_type, const DimsVector& dims, int64_t* count, DataType* data_type) {
    const int64_t batch = DimsFunctionUtils::GetDim(dims, 0);
    // Dims after the fourth join the plane, as the converters count them.
    int64_t plane = CappedProduct(DimsFunctionUtils::GetDim(dims, 2), DimsFunctionUtils::GetDim(dims, 3));
    for (size_t i = 4; i < dims.size(); ++i) {
        plane = CappedProduct(plane, dims[i]);
    }
    switch (mat_type) {
        case N8UC3:
        case NGRAY:
        case NNV21:
        case NNV12: {
            // dims[1] is the caller's word; the kernels write by the mat type.
            int64_t per_image = plane;
            // The larger of the two counts wins below: dims {1, 1, 2, 2} as N8UC3 multiply to 4,
            // but the type needs 2 * 2 * 3 = 12 bytes, so 12 are requested.
            if (mat_type == N8UC3) {
                per_image = CappedProduct(plane, 3);
            } else if (mat_type != NGRAY) {
                // Luma plus half as much chroma, rounded up: a 4 x 4 plane gives (48 + 1) / 2 = 24
                // bytes, a 3 x 3 plane (27 + 1) / 2 = 14.
                per_image = (CappedProduct(plane, 3) + 1) / 2;
            }
            *count = std::max(CappedCount(dims), CappedProduct(batch, per_image));
            *data_type = DATA_TYPE_INT8;
            return true;
        }
        // dims[1] plays no part here: {1, 3, 2, 2} still yields 1 * 4 * 4 = 16 bytes.
        case N8UC4:
            *count = CappedProduct(CappedProduct(batch, plane), 4);
            *data_type = DATA_TYPE_INT8;
            return true;
        case NCHW_FLOAT:
        case RESERVED_BFP16_TEST:
        case RESERVED_FP16_TEST:
        case RESERVED_INT8_TEST:
            *count = CappedCount(dims);
            *data_type = DATA_TYPE_FLOAT;
            return true;
        case NC_INT32:
            *count = CappedCount(dims);
            *data_type = DATA_TYPE_INT32;
            return true;
        default:
            return false;
    }
}

// The byte count comes from desc alone, so both handles must have that much room beyond their
// bytes_offset.
Status CopyHostBlob(CpuDevice* device, BlobHandle* dst, const BlobHandle* src, BlobDesc& desc) {
    BlobMemorySizeInfo size_info = device->Calculate(desc);
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    // Tested before the handles, so an empty blob may be copied with null handles.
    if (bytes <= 0) {
        return Status();
    }
    if (!dst || !src || !dst->base || !src->base) {
        LOGE("CpuDevice copy of %lld bytes without memory\n", static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "CpuDevice copy handle is null");
    }
    // memmove, unlike memcpy, allows the two ranges to overlap.
    std::memmove(static_cast<char*>(dst->base) + dst->bytes_offset,
                 static_cast<const char*>(src->base) + src->bytes_offset, static_cast<size_t>(bytes));
    return Status();
}

}  // namespace

CpuDevice::CpuDevice(DeviceType device_type) : AbstractDevice(device_type) {}

CpuDevice::~CpuDevice() = default;

BlobMemorySizeInfo CpuDevice::Calculate(BlobDesc& desc) {
    return Calculate1DMemorySize(desc);
}

Status CpuDevice::Allocate(void** handle, MatType mat_type, DimsVector dims) {
    if (std::any_of(dims.begin(), dims.end(), [](int dim) { return dim < 0; })) {
        return Status(KRNERR_PARAM_ERR, "CpuDevice::Allocate malloc bytes size < 0");
    }
    int64_t count = 0;
    DataType data_type = DATA_TYPE_INT8;
    if (!MatMemoryRequest(mat_type, dims, &count, &data_type)) {
        LOGE("CpuDevice dont support mat_type:%d\n", static_cast<int>(mat_type));
        return Status(KRNERR_PARAM_ERR, "cpu dont support mat_type");
    }
    // The count must fit the int dims of size_info, so the limit is applied before the narrowing
    // cast. With 4-byte elements, 536870911 still pass. The product cannot overflow, since count
    // is at most 2^40.
    if (count * DataTypeUtils::GetBytesSize(data_type) > INT_MAX) {
        LOGE("CpuDevice::Allocate mat of %lld elements is too large\n", static_cast<long long>(count));
        return Status(KRNERR_PARAM_ERR, "CpuDevice::Allocate mat size too large");
    }
    BlobMemorySizeInfo size_info;
    size_info.data_type = data_type;
    size_info.dims = {static_cast<int>(count)};
    return Allocate(handle, size_info);
}

// On success the caller owns the block and returns it through Free. On failure *handle keeps its
// old value.
Status CpuDevice::Allocate(void** handle, BlobMemorySizeInfo& size_info) {
    if (!handle) {
        return Status();
    }
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    if (bytes < 0) {
        return Status(KRNERR_PARAM_ERR, "CpuDevice::Allocate malloc bytes size < 0");
    }
    if (bytes == 0) {
        *handle = nullptr;
        return Status();
    }
    void* data = std::malloc(static_cast<size_t>(bytes));
    if (!data) {
        LOGE("CpuDevice::Allocate malloc of %lld bytes failed\n", static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "CpuDevice::Allocate malloc failed");
    }
    *handle = data;
    return Status();
}

Status CpuDevice::Free(void* handle) {
    if (handle) {
        std::free(handle);
    }
    return Status();
}

Status CpuDevice::CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) {
    return CopyHostBlob(this, dst, src, desc);
}

Status CpuDevice::CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) {
    return CopyHostBlob(this, dst, src, desc);
}

AbstractLayerAcc* CpuDevice::CreateLayerAcc(LayerType type) {
    auto& creators = GetLayerCreatorMap();
    auto it = creators.find(type);
    // find, unlike operator[], adds no empty entry for an unknown type. A null creator counts as
    // unregistered.
    if (it == creators.end() || !it->second) {
        return nullptr;
    }
    return it->second->CreateLayerAcc(type);
}

Context* CpuDevice::CreateContext(int device_id) {
    return new CpuContext();
}

NetworkType CpuDevice::ConvertAutoNetworkType() {
    return NETWORK_TYPE_DEFAULT;
}

// Float values in float alone, as the precision gives every float blob
// here; halves and bfloat16 reach the layers only as stored data, which each
// reader reads by value.
bool CpuDevice::ComputesDataType(DataType data_type) const {
    return data_type != DATA_TYPE_HALF && data_type != DATA_TYPE_BFP16;
}

Status CpuDevice::RegisterLayerAccCreator(LayerType type, LayerAccCreator* creator) {
    // Replacing an entry drops the table's reference to the earlier creator.
    GetLayerCreatorMap()[type] = std::shared_ptr<LayerAccCreator>(creator);
    return Status();
}

std::map<LayerType, std::shared_ptr<LayerAccCreator>>& CpuDevice::GetLayerCreatorMap() {
    // Built on first use: registrars in other source files may run before this file's own statics
    // are initialised.
    static std::map<LayerType, std::shared_ptr<LayerAccCreator>> creator_map;
    return creator_map;
}

static TypeDeviceRegister<CpuDevice> g_cpu_device_register(DEVICE_NAIVE);

}  // namespace krni
