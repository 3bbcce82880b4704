#include "arm_layer_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "krn/core/abstract_device.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "ncnn_net.h"

namespace nimbo_test {

namespace {

size_t DimAt(const krni::DimsVector& dims, size_t index) {
    return index < dims.size() ? static_cast<size_t>(std::max(dims[index], 0)) : 1;
}

// Where element (n, c, p) of an NCHW walk lives in the blob's layout.
class LayoutIndex {
public:
    explicit LayoutIndex(const krni::BlobDesc& desc)
        : format_(desc.data_format),
          channels_(DimAt(desc.dims, 1)),
          plane_(desc.dims.size() > 2 ? static_cast<size_t>(std::max(krni::DimsVectorUtils::Count(desc.dims, 2), 0))
                                      : 1) {}

    size_t operator()(size_t n, size_t c, size_t p) const {
        switch (format_) {
            case krni::DATA_FORMAT_NC4HW4:
                return ((n * Blocks(4) + c / 4) * plane_ + p) * 4 + c % 4;
            case krni::DATA_FORMAT_NC8HW8:
                return ((n * Blocks(8) + c / 8) * plane_ + p) * 8 + c % 8;
            case krni::DATA_FORMAT_NHWC4:
                return (n * plane_ + p) * Blocks(4) * 4 + c;
            default:
                return (n * channels_ + c) * plane_ + p;
        }
    }
    size_t channels() const { return channels_; }
    size_t plane() const { return plane_; }

private:
    size_t Blocks(size_t width) const { return (channels_ + width - 1) / width; }

    krni::DataFormat format_;
    size_t channels_;
    size_t plane_;
};

bool IsFloatType(krni::DataType data_type) {
    return data_type == krni::DATA_TYPE_FLOAT || data_type == krni::DATA_TYPE_HALF ||
           data_type == krni::DATA_TYPE_BFP16;
}

}  // namespace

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

size_t ArmBlobBytes(krni::Blob* blob) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
    if (!device) {
        return 0;
    }
    krni::BlobMemorySizeInfo info = device->Calculate(blob->GetBlobDesc());
    const int64_t bytes = krni::GetBlobMemoryBytesSize(info);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

std::vector<float> ArmBlobValues(krni::Blob* blob) {
    const krni::BlobDesc& desc = blob->GetBlobDesc();
    const char* data = BlobFactory::Data(blob);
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

void FillArmBlob(krni::Blob* blob, const std::vector<float>& values) {
    const krni::BlobDesc& desc = blob->GetBlobDesc();
    char* data = BlobFactory::Data(blob);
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

krni::Blob* MakeArmBlob(BlobFactory& blobs, const krni::DimsVector& dims, krni::DataFormat format,
                        krni::DataType data_type, const std::vector<float>& values) {
    krni::Blob* blob = blobs.Make(dims, data_type);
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
}

krni::Blob* ArmLayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                      const std::vector<float>& values, const std::string& name) {
    return AddInput(dims, data_type, values, name, ArmDefaultFormat(data_type, dims.size()));
}

krni::Blob* ArmLayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                      const std::vector<float>& values, const std::string& name,
                                      krni::DataFormat format) {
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
    FillArmBlob(blob, std::vector<float>(values.begin(), values.end()));
    return blob;
}

void ArmLayerHarness::AllocateOutput(krni::Blob* blob) {
    blob->GetBlobDesc().device_type = krni::DEVICE_ARM;
    blobs.Allocate(blob, ArmBlobBytes(blob));
}

void ExpectArmMatchesNaive(krni::LayerType type, const std::shared_ptr<krni::LayerParam>& param,
                           const std::function<void(LayerHarness&)>& setup,
                           const std::shared_ptr<krni::LayerResource>& resource) {
    LayerHarness naive(type, param ? param->Copy() : nullptr, resource);
    naive.device = krni::GetDevice(krni::DEVICE_NAIVE);
    ArmLayerHarness arm(type, param ? param->Copy() : nullptr, resource);
    setup(naive);
    setup(arm);
    ASSERT_EQ(naive.Init(), krni::KRN_OK) << "reference of layer type " << type;
    ASSERT_EQ(naive.Forward(), krni::KRN_OK) << "reference of layer type " << type;
    krni::Status status = arm.Init();
    ASSERT_EQ(status, krni::KRN_OK) << "arm layer type " << type << ": " << status.message();
    // A network reshapes every layer once after Init; some accelerations pick their kernels there.
    status = arm.Reshape();
    ASSERT_EQ(status, krni::KRN_OK) << "arm layer type " << type << ": " << status.message();
    status = arm.Forward();
    ASSERT_EQ(status, krni::KRN_OK) << "arm layer type " << type << ": " << status.message();
    ASSERT_EQ(naive.OutputCount(), arm.OutputCount());
    for (size_t i = 0; i < naive.OutputCount(); ++i) {
        const std::vector<float> expected = naive.OutputValues(i);
        const std::vector<float> actual = arm.OutputValues(i);
        ASSERT_EQ(expected.size(), actual.size()) << "output " << i;
        const krni::DataType data_type = arm.output(i)->GetBlobDesc().data_type;
        EXPECT_EQ(naive.output(i)->GetBlobDesc().data_type, data_type) << "output " << i;
        if (!IsFloatType(data_type)) {
            EXPECT_EQ(expected, actual) << "output " << i;
            continue;
        }
        const int64_t bad = FirstDisagreement(expected, actual, DeviceTolerance(data_type != krni::DATA_TYPE_FLOAT));
        EXPECT_EQ(bad, -1) << "output " << i << " element " << bad << ": " << expected[bad < 0 ? 0 : bad] << " vs "
                           << actual[bad < 0 ? 0 : bad];
    }
}

}  // namespace nimbo_test
