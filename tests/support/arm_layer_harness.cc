/*
 * Stores test tensors in the layouts of the ARM device and reads them back in plain NCHW order, so
 * tests can state values without regard to layout. LayoutIndex turns an NCHW position into an
 * element offset, and the read and write helpers walk a blob with it. ArmLayerHarness applies this
 * to the inputs and outputs of a layer. Device type and format must be in the descriptor before a
 * buffer is allocated, because ArmBlobBytes computes the size from it.
 */
#include "arm_layer_harness.h"

#include <algorithm>

#include "krn/core/abstract_device.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace nimbo_test {

namespace {

// A missing dimension counts as 1 and a negative one as 0, so dims {2, 5} have 5 channels and a
// plane of 1.
size_t DimAt(const krni::DimsVector& dims, size_t index) {
    return index < dims.size() ? static_cast<size_t>(std::max(dims[index], 0)) : 1;
}

// Where element (n, c, p) of an NCHW walk lives in the blob's layout.
class LayoutIndex {
public:
    // The plane is the product of the dimensions from index 2 on: {1, 6, 2, 3} gives 6.
    explicit LayoutIndex(const krni::BlobDesc& desc)
        : format_(desc.data_format),
          channels_(DimAt(desc.dims, 1)),
          plane_(desc.dims.size() > 2 ? static_cast<size_t>(std::max(krni::DimsVectorUtils::Count(desc.dims, 2), 0))
                                      : 1) {}

    size_t operator()(size_t n, size_t c, size_t p) const {
        switch (format_) {
            case krni::DATA_FORMAT_NC4HW4:
                // With 6 channels and a plane of 6, element (0, 5, 2) is in block 1, lane 1: (1 *
                // 6 + 2) * 4 + 1 = 33.
                return ((n * Blocks(4) + c / 4) * plane_ + p) * 4 + c % 4;
            case krni::DATA_FORMAT_NC8HW8:
                return ((n * Blocks(8) + c / 8) * plane_ + p) * 8 + c % 8;
            case krni::DATA_FORMAT_NHWC4:
                // Channels lie side by side, rounded up to a multiple of 4: for the same element,
                // 2 * 8 + 5 = 21.
                return (n * plane_ + p) * Blocks(4) * 4 + c;
            default:
                // Other formats, DATA_FORMAT_AUTO among them, are treated as plain NCHW: 5 * 6 + 2
                // = 32.
                return (n * channels_ + c) * plane_ + p;
        }
    }
    size_t channels() const { return channels_; }
    size_t plane() const { return plane_; }

private:
    // Rounds up, so a partly filled last block counts: 6 channels in blocks of 4 need (6 + 3) / 4
    // = 2.
    size_t Blocks(size_t width) const { return (channels_ + width - 1) / width; }

    krni::DataFormat format_;
    size_t channels_;
    size_t plane_;
};

}  // namespace

// Packed formats apply to rank 4 only; other ranks get DATA_FORMAT_AUTO, which AddInput may still
// replace.
krni::DataFormat ArmDefaultFormat(krni::DataType data_type, size_t rank) {
    if (rank != 4) {
        return krni::DATA_FORMAT_AUTO;
    }
    switch (data_type) {
        case krni::DATA_TYPE_HALF:
            return krni::DATA_FORMAT_NC8HW8;
        case krni::DATA_TYPE_INT8:
            return krni::DATA_FORMAT_NHWC4;
        default:
            return krni::DATA_FORMAT_NC4HW4;
    }
}

// Returns 0 when there is no ARM device or the computed size is not positive.
size_t ArmBlobBytes(krni::Blob* blob) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
    if (!device) {
        return 0;
    }
    krni::BlobMemorySizeInfo info = device->Calculate(blob->GetBlobDesc());
    const int64_t bytes = krni::GetBlobMemoryBytesSize(info);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

// Null data gives an empty vector. Padding lanes of a partly filled block are skipped, so the
// result holds batch * channels * plane values.
std::vector<float> ReadLayoutValues(const char* data, const krni::BlobDesc& desc) {
    if (!data) {
        return {};
    }
    const LayoutIndex index(desc);
    const size_t batch = DimAt(desc.dims, 0);
    std::vector<float> values;
    values.reserve(batch * index.channels() * index.plane());
    for (size_t n = 0; n < batch; ++n) {
        for (size_t c = 0; c < index.channels(); ++c) {
            for (size_t p = 0; p < index.plane(); ++p) {
                values.push_back(BlobFactory::ReadElement(data, desc.data_type, index(n, c, p)));
            }
        }
    }
    return values;
}

// Padding lanes are not written. If values is short, the remaining elements keep their contents;
// surplus values are ignored.
void WriteLayoutValues(char* data, const krni::BlobDesc& desc, const std::vector<float>& values) {
    if (!data) {
        return;
    }
    const LayoutIndex index(desc);
    const size_t batch = DimAt(desc.dims, 0);
    size_t i = 0;
    for (size_t n = 0; n < batch; ++n) {
        for (size_t c = 0; c < index.channels(); ++c) {
            for (size_t p = 0; p < index.plane() && i < values.size(); ++p, ++i) {
                BlobFactory::WriteElement(data, desc.data_type, index(n, c, p), values[i]);
            }
        }
    }
}

std::vector<float> ArmBlobValues(krni::Blob* blob) {
    return ReadLayoutValues(BlobFactory::Data(blob), blob->GetBlobDesc());
}

void FillArmBlob(krni::Blob* blob, const std::vector<float>& values) {
    WriteLayoutValues(BlobFactory::Data(blob), blob->GetBlobDesc(), values);
}

krni::Blob* MakeArmBlob(BlobFactory& blobs, const krni::DimsVector& dims, krni::DataFormat format,
                        krni::DataType data_type, const std::vector<float>& values) {
    krni::Blob* blob = blobs.Make(dims, data_type);
    // Both fields feed ArmBlobBytes and the layout walk, so they are set before allocating and
    // filling.
    blob->GetBlobDesc().device_type = krni::DEVICE_ARM;
    blob->GetBlobDesc().data_format = format;
    blobs.Allocate(blob, ArmBlobBytes(blob));
    FillArmBlob(blob, values);
    return blob;
}

ArmLayerHarness::ArmLayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param,
                                 std::shared_ptr<krni::LayerResource> resource)
    : LayerHarness(type, std::move(param), std::move(resource)) {
    device = krni::GetDevice(krni::DEVICE_ARM);
    std::shared_ptr<krni::ImplementedLayout> layouts = device ? device->GetImplementedLayout(type) : nullptr;
    // True only if NCHW is the sole layout listed; without a device or a layout list it stays
    // false.
    nchw_only_ = layouts && layouts->layouts == std::vector<krni::DataFormat>{krni::DATA_FORMAT_NCHW};
}

krni::Blob* ArmLayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                      const std::vector<float>& values, const std::string& name) {
    krni::DataFormat format = ArmDefaultFormat(data_type, dims.size());
    // Affects ranks other than 4 only: a rank 4 input keeps its packed format even for an
    // NCHW-only layer.
    if (format == krni::DATA_FORMAT_AUTO && nchw_only_) {
        format = krni::DATA_FORMAT_NCHW;
    }
    return AddInput(dims, data_type, values, name, format);
}

krni::Blob* ArmLayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                      const std::vector<float>& values, const std::string& name,
                                      krni::DataFormat format) {
    // Passes no values to the base, since the layout is not set yet; they are written once the
    // buffer has its ARM size.
    krni::Blob* blob = LayerHarness::AddInput(dims, data_type, {}, name);
    blob->GetBlobDesc().device_type = krni::DEVICE_ARM;
    blob->GetBlobDesc().data_format = format;
    blobs.Allocate(blob, ArmBlobBytes(blob));
    FillArmBlob(blob, values);
    return blob;
}

krni::BlobInt8* ArmLayerHarness::AddInt8Input(const krni::DimsVector& dims, const std::vector<int8_t>& values,
                                              const std::vector<float>& scales, const std::string& name) {
    krni::BlobInt8* blob = LayerHarness::AddInt8Input(dims, {}, scales, name);
    blob->GetBlobDesc().device_type = krni::DEVICE_ARM;
    blob->GetBlobDesc().data_format = ArmDefaultFormat(krni::DATA_TYPE_INT8, dims.size());
    blobs.Allocate(blob, ArmBlobBytes(blob));
    // The shared writer takes floats, which represent every int8 value exactly.
    FillArmBlob(blob, std::vector<float>(values.begin(), values.end()));
    return blob;
}

// Sets the device but not the format, so the format already in the descriptor determines the size.
void ArmLayerHarness::AllocateOutput(krni::Blob* blob) {
    blob->GetBlobDesc().device_type = krni::DEVICE_ARM;
    blobs.Allocate(blob, ArmBlobBytes(blob));
}

// setup receives the base LayerHarness, so the callback describes the inputs without naming an ARM
// layout.
void ExpectArmMatchesNaive(krni::LayerType type, const std::shared_ptr<krni::LayerParam>& param,
                           const std::function<void(LayerHarness&)>& setup,
                           const std::shared_ptr<krni::LayerResource>& resource) {
    ExpectDeviceMatchesNaive(krni::DEVICE_ARM, type, param, setup, resource);
}

}  // namespace nimbo_test
