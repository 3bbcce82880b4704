/*
 * Implements a device whose memory is the host heap. A blob description is turned into an element
 * count with its channels padded for the packed layouts, the count into a zeroed block, and copies
 * between blobs move that same padded size. Layer accelerations, precisions and layouts are looked
 * up by layer type in three process-wide maps, which the static register functions fill and the
 * virtual getters read. Registration therefore has to come before the lookups that depend on it.
 */
#include "krn/device/arm/arm_device.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_context.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Spare bytes of every block, and where a blob's data starts in it.
constexpr int64_t kBlockExtraBytes = 64;
// Must stay within kBlockExtraBytes: the data is shifted by 16 inside a block that is 64 bytes
// longer than requested, which leaves 48 spare bytes behind it.
constexpr uint64_t kBlobDataOffset = 16;

int64_t DimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

int64_t RoundUp(int64_t value, int64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Elements of an NCHW mat; -1 for a negative dim, past INT_MAX saturated by
// CheckedProduct.
int64_t MatElementCount(MatType mat_type, const DimsVector& dims, DataType* data_type) {
    const int64_t batch = DimAt(dims, 0);
    const int64_t plane = dims.size() > 2 ? DimsVectorUtils::CheckedCount(dims, 2) : 1;
    *data_type = DATA_TYPE_FLOAT;
    // Mat types without a case of their own keep DATA_TYPE_FLOAT from above and are sized by the
    // plain product of their dims.
    switch (mat_type) {
        case N8UC3:
        case N8UC4:
        case NGRAY:
        case NNV21:
        case NNV12:
        case RESERVED_INT8_TEST: {
            *data_type = DATA_TYPE_INT8;
            const int64_t padded = DimsVectorUtils::CheckedProduct({batch, RoundUp(DimAt(dims, 1), 4), plane});
            if (padded < 0) {
                return padded;
            }
            // dims[1] is the caller's word; the kernels write by the mat type.
            int64_t per_image = plane;
            // With dims[1] of 1 or more the padded count already covers four bytes per pixel, so
            // this minimum matters when dims[1] is 0: an N8UC3 mat of dims {2, 0, 10, 10} has a
            // padded count of 0 but gets 2 * 100 * 3 = 600 bytes.
            if (mat_type == N8UC3) {
                per_image = DimsVectorUtils::CheckedProduct({plane, 3});
            } else if (mat_type == N8UC4) {
                per_image = DimsVectorUtils::CheckedProduct({plane, 4});
            } else if (mat_type == NNV21 || mat_type == NNV12) {
                // A full luma plane plus half as many chroma bytes, rounded up: a plane of 5 gives
                // (15 + 1) / 2 = 8.
                per_image = (DimsVectorUtils::CheckedProduct({plane, 3}) + 1) / 2;
            } else if (mat_type == RESERVED_INT8_TEST) {
                // No pixel format sets a minimum here, so the padded count alone decides.
                per_image = 0;
            }
            return std::max(padded, DimsVectorUtils::CheckedProduct({batch, per_image}));
        }
        case NC_INT32:
            *data_type = DATA_TYPE_INT32;
            break;
        case RESERVED_BFP16_TEST:
            *data_type = DATA_TYPE_BFP16;
            break;
        case RESERVED_FP16_TEST:
            *data_type = DATA_TYPE_HALF;
            break;
        default:
            break;
    }
    return DimsVectorUtils::CheckedCount(dims);
}

// Serves both copy directions, since either side is plain host memory. The size comes from
// Calculate, so padding lanes are copied along with the values and both handles must have room for
// the padded size.
Status CopyBlobData(ArmDevice* device, BlobHandle* dst, const BlobHandle* src, BlobDesc& desc) {
    BlobMemorySizeInfo size_info = device->Calculate(desc);
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    // Tested before the handles, so copying an empty blob succeeds even when they are null.
    if (bytes <= 0) {
        return Status();
    }
    if (!dst || !src || !dst->base || !src->base) {
        LOGE("ArmDevice copy of %lld bytes without memory\n", static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "ArmDevice copy handle is null");
    }
    // memmove rather than memcpy, so the two ranges may overlap.
    std::memmove(static_cast<char*>(dst->base) + dst->bytes_offset,
                 static_cast<const char*>(src->base) + src->bytes_offset, static_cast<size_t>(bytes));
    return Status();
}

}  // namespace

ArmDevice::ArmDevice(DeviceType device_type) : AbstractDevice(device_type) {}

ArmDevice::~ArmDevice() = default;

BlobMemorySizeInfo ArmDevice::Calculate1DMemorySize(BlobDesc& desc) {
    BlobMemorySizeInfo info;
    info.data_type = desc.data_type;
    const DimsVector& dims = desc.dims;
    int64_t count = DimsVectorUtils::CheckedCount(dims);
    // The plain count is checked first because rounding would hide a negative channel count: (-1 +
    // 3) / 4 * 4 is 0.
    if (count >= 0 && desc.data_format != DATA_FORMAT_AUTO && desc.data_format != DATA_FORMAT_NCHW) {
        const int64_t block = desc.data_type == DATA_TYPE_HALF ? 8 : 4;
        const int64_t plane = dims.size() > 2 ? DimsVectorUtils::CheckedCount(dims, 2) : 1;
        // For dims {1, 3, 2, 2} a half blob takes 1 * 8 * 4 = 32 elements, and a packed blob of
        // another type 1 * 4 * 4 = 16.
        count = DimsVectorUtils::CheckedProduct({DimAt(dims, 0), RoundUp(DimAt(dims, 1), block), plane});
    }
    info.dims.push_back(DataTypeUtils::SaturateCast(count));
    return info;
}

BlobMemorySizeInfo ArmDevice::Calculate(BlobDesc& desc) {
    return Calculate1DMemorySize(desc);
}

Status ArmDevice::Allocate(void** handle, MatType mat_type, DimsVector dims) {
    DataType data_type = DATA_TYPE_FLOAT;
    const int64_t count = MatElementCount(mat_type, dims, &data_type);
    if (count < 0) {
        return Status(KRNERR_PARAM_ERR, "ArmDevice::Allocate malloc bytes size < 0");
    }
    // The limit is on bytes, not elements: 600 million floats fit an int as a count but need 2.4
    // billion bytes and are refused. Passing this test also makes the narrowing cast of the count
    // below lossless.
    if (count * DataTypeUtils::GetBytesSize(data_type) > INT_MAX) {
        LOGE("ArmDevice::Allocate mat of %lld elements is too large\n", static_cast<long long>(count));
        return Status(KRNERR_PARAM_ERR, "ArmDevice::Allocate size too large");
    }
    BlobMemorySizeInfo size_info;
    size_info.data_type = data_type;
    size_info.dims = {static_cast<int>(count)};
    // Uses the raw-block overload, so a mat's data begins at the start of its block, without the
    // offset that blob handles carry.
    return Allocate(handle, size_info);
}

Status ArmDevice::Allocate(void** handle, BlobMemorySizeInfo& size_info) {
    if (!handle) {
        return Status();
    }
    const int64_t bytes = GetBlobMemoryBytesSize(size_info);
    if (bytes < 0) {
        return Status(KRNERR_PARAM_ERR, "ArmDevice::Allocate malloc bytes size < 0");
    }
    if (bytes > INT_MAX) {
        LOGE("ArmDevice::Allocate of %lld bytes refused\n", static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "ArmDevice::Allocate size too large");
    }
    // Zeroed, so pad lanes that no kernel writes read as 0, run after run.
    void* data = std::calloc(static_cast<size_t>(bytes + kBlockExtraBytes), 1);
    // Even a request for 0 bytes asks calloc for 64, so null here means failure and an empty blob
    // still gets a real base pointer.
    if (!data) {
        LOGE("ArmDevice::Allocate malloc of %lld bytes failed\n", static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "ArmDevice::Allocate malloc failed");
    }
    *handle = data;
    return Status();
}

Status ArmDevice::Allocate(BlobHandle* handle, BlobMemorySizeInfo& size_info) {
    void* data = nullptr;
    // On failure the handle keeps its old contents, because its fields are set after this line.
    RETURN_ON_NEQ(Allocate(&data, size_info), KRN_OK);
    // base stays at the block start, since that is the address Free needs; the shift to the data
    // lives in bytes_offset alone.
    handle->base = data;
    handle->bytes_offset = kBlobDataOffset;
    return Status();
}

Status ArmDevice::Free(void* handle) {
    std::free(handle);
    return Status();
}

Status ArmDevice::CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) {
    return CopyBlobData(this, dst, src, desc);
}

Status ArmDevice::CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) {
    return CopyBlobData(this, dst, src, desc);
}

AbstractLayerAcc* ArmDevice::CreateLayerAcc(LayerType type) {
    auto& creators = GetLayerCreatorMap();
    auto it = creators.find(type);
    // find is used instead of operator[], which would insert an empty entry for each unknown type
    // that is asked about. Callers must be ready for null.
    if (it == creators.end() || !it->second) {
        return nullptr;
    }
    return it->second->CreateLayerAcc(type);
}

Context* ArmDevice::CreateContext(int device_id) {
    // The device keeps no pointer to the context, so deleting it is left to the caller.
    return new ArmContext();
}

std::shared_ptr<ImplementedPrecision> ArmDevice::GetImplementedPrecision(LayerType type) {
    auto& precisions = GetLayerPrecisionMap();
    auto it = precisions.find(type);
    if (it == precisions.end() || !it->second) {
        // Callers get an object for unregistered types too and can read its flags without a null
        // test.
        return std::make_shared<ImplementedPrecision>();
    }
    return it->second;
}

std::shared_ptr<ImplementedLayout> ArmDevice::GetImplementedLayout(LayerType type) {
    auto& layouts = GetLayerLayoutMap();
    auto it = layouts.find(type);
    if (it == layouts.end() || !it->second) {
        return std::make_shared<ImplementedLayout>();
    }
    return it->second;
}

NetworkType ArmDevice::ConvertAutoNetworkType() {
    return NETWORK_TYPE_DEFAULT;
}

// Float values in float, half or bfloat16, quantised int8, and int32 for
// indices and the few kinds that compute it.
bool ArmDevice::ComputesDataType(DataType data_type) const {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_HALF || data_type == DATA_TYPE_BFP16 ||
           data_type == DATA_TYPE_INT8 || data_type == DATA_TYPE_INT32;
}

Status ArmDevice::RegisterLayerAccCreator(LayerType type, LayerAccCreator* creator) {
    // The shared_ptr takes over the raw pointer, so the creator must come from new and must not be
    // registered under a second type, which would delete it twice.
    GetLayerCreatorMap()[type] = std::shared_ptr<LayerAccCreator>(creator);
    return Status();
}

Status ArmDevice::RegisterLayerPrecision(LayerType type, std::shared_ptr<ImplementedPrecision> precision) {
    GetLayerPrecisionMap()[type] = std::move(precision);
    return Status();
}

Status ArmDevice::RegisterLayerLayout(LayerType type, std::shared_ptr<ImplementedLayout> layout) {
    GetLayerLayoutMap()[type] = std::move(layout);
    return Status();
}

std::map<LayerType, std::shared_ptr<LayerAccCreator>>& ArmDevice::GetLayerCreatorMap() {
    // A function-local static is built on first use, so registration objects in other source files
    // can fill the map during static initialisation whatever order they run in. The two maps below
    // rely on the same rule.
    static std::map<LayerType, std::shared_ptr<LayerAccCreator>> creator_map;
    return creator_map;
}

std::map<LayerType, std::shared_ptr<ImplementedPrecision>>& ArmDevice::GetLayerPrecisionMap() {
    static std::map<LayerType, std::shared_ptr<ImplementedPrecision>> precision_map;
    return precision_map;
}

std::map<LayerType, std::shared_ptr<ImplementedLayout>>& ArmDevice::GetLayerLayoutMap() {
    static std::map<LayerType, std::shared_ptr<ImplementedLayout>> layout_map;
    return layout_map;
}

ArmTypeLayerBfp16Register::ArmTypeLayerBfp16Register(LayerType type) {
    auto precision = std::make_shared<ImplementedPrecision>();
    precision->fp32_implemented = true;
    precision->bfp16_implemented = true;
    // Replaces the type's whole precision record, so flags set by an earlier registration are not
    // merged in.
    ArmDevice::RegisterLayerPrecision(type, precision);
}

std::shared_ptr<ImplementedLayout> ArmAppendImplementedLayout(LayerType type, DataFormat format) {
    return AppendImplementedLayout<ArmDevice>(DEVICE_ARM, type, format);
}

TypeDeviceRegister<ArmDevice> g_arm_device_register(DEVICE_ARM);

}  // namespace krni
