/*
 * Builds host blobs filled from float or int8 values and reads them back as float. A blob gets its
 * descriptor first, then zeroed memory sized from that descriptor, then its contents, so the dims
 * and data type must be final before memory is given. Element access goes through one pair of type
 * switches that the other methods share. The factory's vectors own the heap objects through
 * unique_ptr, so the raw pointers it hands out stay valid while the vectors grow.
 */
#include "blob_factory.h"

#include <cstring>

#include "krn/utils/bfp16.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"

namespace nimbo_test {

namespace {

// A negative count becomes 0 here, since casting it to size_t would give a huge element count.
size_t ElementCount(krni::Blob* blob) {
    const krni::DimsVector& dims = blob->GetBlobDesc().dims;
    const int count = krni::DimsVectorUtils::Count(dims);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

}  // namespace

// The index counts elements, not bytes. A type without a case is read as a 4-byte float. Large
// integers lose precision: int32 16777217 comes back as 16777216.
float BlobFactory::ReadElement(const char* data, krni::DataType data_type, size_t i) {
    switch (data_type) {
        case krni::DATA_TYPE_HALF:
            return reinterpret_cast<const half_float::half*>(data)[i];
        case krni::DATA_TYPE_INT8:
            return reinterpret_cast<const int8_t*>(data)[i];
        case krni::DATA_TYPE_INT32:
            return static_cast<float>(reinterpret_cast<const int32_t*>(data)[i]);
        case krni::DATA_TYPE_BFP16:
            return reinterpret_cast<const krni::bfp16_struct*>(data)[i];
        case krni::DATA_TYPE_INT64:
            return static_cast<float>(reinterpret_cast<const int64_t*>(data)[i]);
        default:
            return reinterpret_cast<const float*>(data)[i];
    }
}

// Integer types truncate toward zero, so 2.9 is stored as 2 and -2.9 as -2. The value must fit the
// target type, because an out-of-range float-to-integer cast is undefined.
void BlobFactory::WriteElement(char* data, krni::DataType data_type, size_t i, float value) {
    switch (data_type) {
        case krni::DATA_TYPE_HALF:
            reinterpret_cast<half_float::half*>(data)[i] = half_float::half(value);
            break;
        case krni::DATA_TYPE_INT8:
            reinterpret_cast<int8_t*>(data)[i] = static_cast<int8_t>(value);
            break;
        case krni::DATA_TYPE_INT32:
            reinterpret_cast<int32_t*>(data)[i] = static_cast<int32_t>(value);
            break;
        case krni::DATA_TYPE_BFP16:
            reinterpret_cast<krni::bfp16_struct*>(data)[i] = krni::bfp16_struct(value);
            break;
        case krni::DATA_TYPE_INT64:
            reinterpret_cast<int64_t*>(data)[i] = static_cast<int64_t>(value);
            break;
        default:
            reinterpret_cast<float*>(data)[i] = value;
            break;
    }
}

namespace {

krni::BlobDesc MakeDesc(const krni::DimsVector& dims, krni::DataType data_type, const std::string& name) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_NAIVE;
    desc.data_type = data_type;
    desc.data_format = krni::DATA_FORMAT_AUTO;
    desc.dims = dims;
    desc.name = name;
    return desc;
}

}  // namespace

krni::Blob* BlobFactory::Make(const krni::DimsVector& dims, krni::DataType data_type, const std::vector<float>& values,
                              const std::string& name) {
    blobs_.push_back(std::make_unique<krni::Blob>(MakeDesc(dims, data_type, name), krni::BlobHandle()));
    krni::Blob* blob = blobs_.back().get();
    Allocate(blob);
    Fill(blob, values);
    return blob;
}

krni::BlobInt8* BlobFactory::MakeInt8(const krni::DimsVector& dims, const std::vector<int8_t>& values,
                                      const std::vector<float>& scales, const std::vector<int8_t>& zero_points,
                                      const std::string& name) {
    auto resource = std::make_unique<krni::IntScaleResource>();
    // Buffer sizes are in bytes: three scales give 12, while an int8 zero point takes one byte
    // each. The const_cast is there only because the constructor takes a char pointer.
    resource->scale_handle = krni::RawBuffer(static_cast<int>(scales.size() * sizeof(float)),
                                             reinterpret_cast<char*>(const_cast<float*>(scales.data())));
    resource->scale_handle.SetDataType(krni::DATA_TYPE_FLOAT);
    resource->zero_point_handle = krni::RawBuffer(static_cast<int>(zero_points.size()),
                                                  reinterpret_cast<char*>(const_cast<int8_t*>(zero_points.data())));
    resource->zero_point_handle.SetDataType(krni::DATA_TYPE_INT8);

    auto blob = std::make_unique<krni::BlobInt8>(MakeDesc(dims, krni::DATA_TYPE_INT8, name), krni::BlobHandle());
    // The blob is given a raw pointer, so the resource has to outlive it; moving the unique_ptr
    // into resources_ below leaves the address unchanged.
    blob->SetIntResource(resource.get());
    Allocate(blob.get());
    if (!values.empty()) {
        // One int8 element is one byte, so the smaller element count is also the byte count. With
        // four elements, five values copy four, and three values leave the last element at the 0
        // set by Allocate.
        std::memcpy(BlobFactory::Data(blob.get()), values.data(), std::min(values.size(), ElementCount(blob.get())));
    }

    // Taken before the move, after which the local unique_ptr is null.
    krni::BlobInt8* result = blob.get();
    resources_.push_back(std::move(resource));
    blobs_.push_back(std::move(blob));
    return result;
}

krni::Blob* BlobFactory::MakeEmpty(const std::string& name, krni::DataType data_type) {
    blobs_.push_back(std::make_unique<krni::Blob>(MakeDesc({}, data_type, name), krni::BlobHandle()));
    return blobs_.back().get();
}

size_t BlobFactory::ByteSize(krni::Blob* blob) {
    return ElementCount(blob) * krni::DataTypeUtils::GetBytesSize(blob->GetBlobDesc().data_type);
}

char* BlobFactory::Data(krni::Blob* blob) {
    krni::BlobHandle handle = blob->GetHandle();
    return handle.base ? static_cast<char*>(handle.base) + handle.bytes_offset : nullptr;
}

void BlobFactory::Allocate(krni::Blob* blob) {
    Allocate(blob, ByteSize(blob));
}

// A size of 0 still takes one byte, so the base is never null after this call. Allocating again
// for the same blob only replaces its handle; the earlier block stays in memory_ until the factory
// is destroyed.
void BlobFactory::Allocate(krni::Blob* blob, size_t bytes) {
    memory_.push_back(std::make_unique<char[]>(bytes > 0 ? bytes : 1));
    std::memset(memory_.back().get(), 0, bytes > 0 ? bytes : 1);
    krni::BlobHandle handle;
    handle.base = memory_.back().get();
    blob->SetHandle(handle);
}

std::vector<float> BlobFactory::Values(krni::Blob* blob) {
    const size_t count = ElementCount(blob);
    std::vector<float> values(count);
    // A blob without memory gives an empty vector, not zeros, so a caller can tell the two apart
    // when the dims are not empty.
    if (!blob->GetHandle().base) {
        return {};
    }
    for (size_t i = 0; i < count; ++i) {
        values[i] = ReadElement(BlobFactory::Data(blob), blob->GetBlobDesc().data_type, i);
    }
    return values;
}

void BlobFactory::Fill(krni::Blob* blob, const std::vector<float>& values) {
    // Surplus values are dropped, and elements past the given values keep what they held.
    const size_t count = std::min(values.size(), ElementCount(blob));
    for (size_t i = 0; i < count; ++i) {
        WriteElement(BlobFactory::Data(blob), blob->GetBlobDesc().data_type, i, values[i]);
    }
}

krni::RawBuffer BlobFactory::Buffer(const std::vector<float>& values, krni::DataType data_type) {
    krni::RawBuffer buffer(static_cast<int>(values.size()) * krni::DataTypeUtils::GetBytesSize(data_type));
    buffer.SetDataType(data_type);
    for (size_t i = 0; i < values.size(); ++i) WriteElement(buffer.data<char>(), data_type, i, values[i]);
    return buffer;
}

}  // namespace nimbo_test
