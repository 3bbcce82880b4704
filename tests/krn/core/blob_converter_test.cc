/*
 * Exercises BlobConverter from its parameter check up to whole conversions between blobs and mats
 * in host memory. A conversion first has to find an acceleration for the blob's device. The mat
 * must then be large enough for the blob, and the scale and bias lists must suit the channel
 * count, or the call returns an error status. The last tests work on the two registries of
 * acceleration creators, which are shared objects. What they register under a made-up device type
 * stays there for later code in the process, so that type must not belong to a real device.
 */
#include "krn/core/blob_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host_blob_helper.h"
#include "krn/core/mat_converter_acc.h"

namespace krni {
namespace {

using nimbo_test::MakeHostBlob;

// The last argument of CheckScaleBiasInParam gives the direction: true is blob to mat, where the
// blob's channels are counted, and false is mat to blob.
TEST(BlobConverterCheckTest, FloatMatListsAreWidenedOnlyWhenTheyScaleNothing) {
    auto blob3 = MakeHostBlob(DATA_TYPE_FLOAT, {1, 3, 2, 2});
    auto blob5 = MakeHostBlob(DATA_TYPE_FLOAT, {1, 5, 2, 2});
    Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 5, 2, 2}, nullptr);

    MatConvertParam param;
    // The default lists of four entries cover the three blob channels and stay as they are. The
    // mat has five channels, so counting those here would have widened the lists to five.
    ASSERT_EQ(BlobConverter(blob3.get()).CheckScaleBiasInParam(mat, param, true), KRN_OK);
    EXPECT_EQ(param.scale.size(), 4u);

    // Five blob channels outrun the four default entries. Since a scale of 1 and a bias of 0
    // change no value, the lists can grow to five without altering the result. The check does this
    // in the caller's param.
    ASSERT_EQ(BlobConverter(blob5.get()).CheckScaleBiasInParam(mat, param, true), KRN_OK);
    EXPECT_EQ(param.scale, std::vector<float>(5, 1.0f));
    EXPECT_EQ(param.bias, std::vector<float>(5, 0.0f));

    MatConvertParam scaled;
    // A scale of 2 for three channels says nothing about channels four and five, so the check
    // refuses to make up entries for them.
    scaled.scale = {2.0f, 2.0f, 2.0f};
    Status status = BlobConverter(blob5.get()).CheckScaleBiasInParam(mat, scaled, true);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "blob converter param is invalid!");

    // From a mat the mat's channels count.
    MatConvertParam from;
    from.scale = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    from.bias = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(BlobConverter(blob3.get()).CheckScaleBiasInParam(mat, from, false), KRN_OK);
}

// Empty lists would be too short for three channels if they were checked. For an 8-bit mat the
// call returns KRN_OK and leaves them empty.
TEST(BlobConverterCheckTest, EightBitMatsAreNotChecked) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 3, 2, 2});
    Mat mat(DEVICE_NAIVE, N8UC4, {1, 4, 2, 2}, nullptr);
    MatConvertParam param;
    param.scale.clear();
    param.bias.clear();
    EXPECT_EQ(BlobConverter(blob.get()).CheckScaleBiasInParam(mat, param, true), KRN_OK);
    EXPECT_TRUE(param.scale.empty());
}

TEST(BlobConverterCheckTest, NeedDoScaleBiasCountsNaNAsScaling) {
    MatConvertParam param;
    EXPECT_FALSE(BlobConverter::NeedDoScaleBias(param));
    // Comparisons such as greater-than are false for NaN, so a test for a large enough difference
    // from 0 would take it for no bias. It has to count as scaling.
    param.bias[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(BlobConverter::NeedDoScaleBias(param));
    // Empty lists ask for no scaling, so code that walks them must cope with a length of zero.
    param.scale.clear();
    param.bias.clear();
    EXPECT_FALSE(BlobConverter::NeedDoScaleBias(param));
}

// The blob's device has no acceleration here, and a null blob has no device to look up. Both end
// in the same status from the synchronous and the asynchronous calls, without a crash.
TEST(BlobConverterTest, WithoutAccelerationEveryConversionFails) {
    BlobDesc desc;
    desc.device_type = DEVICE_OPENCL;
    desc.dims = {1, 3, 2, 2};
    Blob opencl_blob(desc);
    std::vector<float> buffer(12);
    Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 3, 2, 2}, buffer.data());

    // The cast gives both list elements the type Blob*, without which the list type could not be
    // deduced from a bare nullptr.
    for (Blob* blob : {&opencl_blob, static_cast<Blob*>(nullptr)}) {
        BlobConverter converter(blob);
        MatConvertParam param;
        for (Status status :
             {converter.ConvertToMat(mat, param, nullptr), converter.ConvertToMatAsync(mat, param, nullptr),
              converter.ConvertFromMat(mat, param, nullptr), converter.ConvertFromMatAsync(mat, param, nullptr)}) {
            EXPECT_EQ(status, KRNERR_NO_CONVERTER);
            EXPECT_EQ(status.message(), "image converter is nil, check device type");
        }
    }
}

TEST(BlobConverterTest, ConvertsThroughTheAccelerationOfTheBlobsDevice) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 5, 1, 1});
    nimbo_test::FillBlob<float>(blob.get(), {1, 2, 3, 4, 5});
    std::vector<float> out(5, 0.0f);
    Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 5, 1, 1}, out.data());
    BlobConverter converter(blob.get());
    // Four default entries for five channels: widened, not refused.
    ASSERT_EQ(converter.ConvertToMat(mat, MatConvertParam(), nullptr), KRN_OK);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 5}));

    // The parameter check also runs inside ConvertToMat, so a direct caller of the conversion gets
    // the same refusal for three scaling entries on five channels.
    MatConvertParam scaled;
    scaled.scale = {2.0f, 2.0f, 2.0f};
    EXPECT_EQ(converter.ConvertToMat(mat, scaled, nullptr).message(), "blob converter param is invalid!");
}

// A mat is checked against the blob before a byte is touched: too small is
// refused in both directions, exactly right and larger convert.
TEST(BlobConverterTest, MatsSmallerThanTheBlobAreRefusedBeforeAnyAccess) {
    struct Case {
        DataType blob_type;
        MatType mat_type;
        DimsVector mat_dims;
        // Whether the mat holds at least as much as the blob. {1, 3, 4, 3} has 36 elements of the
        // 48 needed, and NNV12 at 2 by 4 has 8 pixels of 16. {1, 48} fits although its rank
        // differs, because the element count decides.
        bool fits;
    };
    // The blob is {1, 3, 4, 4}: 48 elements, 16 pixels.
    const Case cases[] = {
        {DATA_TYPE_FLOAT, NCHW_FLOAT, {1, 3, 4, 3}, false}, {DATA_TYPE_FLOAT, NCHW_FLOAT, {1, 3, 4, 4}, true},
        {DATA_TYPE_FLOAT, NCHW_FLOAT, {1, 3, 5, 4}, true},  {DATA_TYPE_FLOAT, NCHW_FLOAT, {1, 2, 4, 4}, false},
        {DATA_TYPE_FLOAT, N8UC3, {1, 3, 3, 4}, false},      {DATA_TYPE_FLOAT, N8UC3, {1, 3, 4, 4}, true},
        {DATA_TYPE_FLOAT, N8UC3, {2, 3, 4, 4}, true},       {DATA_TYPE_FLOAT, NNV12, {1, 3, 2, 4}, false},
        {DATA_TYPE_FLOAT, NNV12, {1, 3, 4, 4}, true},       {DATA_TYPE_FLOAT, NNV12, {1, 3, 6, 4}, true},
        {DATA_TYPE_INT32, NC_INT32, {1, 3, 4, 3}, false},   {DATA_TYPE_INT32, NC_INT32, {1, 3, 4, 4}, true},
        {DATA_TYPE_INT32, NC_INT32, {1, 48}, true},
    };
    for (const Case& c : cases) {
        auto blob = MakeHostBlob(c.blob_type, {1, 3, 4, 4});
        // Both blob types take four bytes per element. The zeros give the blob a known content, so
        // that a write from the 0x5a mat would show in its first element.
        std::memset(BlobData<char>(blob.get()), 0, 48 * 4);
        BlobConverter converter(blob.get());
        for (bool to_mat : {true, false}) {
            // Sentinels show that a refused conversion wrote nothing.
            std::vector<uint8_t> memory(400, 0x5a);
            // The 400 bytes exceed the largest mat of the table, {1, 3, 5, 4} in floats with 60 *
            // 4 = 240 bytes, so the accepted conversions stay inside the buffer.
            Mat mat(DEVICE_NAIVE, c.mat_type, c.mat_dims, memory.data());
            const Status status = to_mat ? converter.ConvertToMat(mat, MatConvertParam(), nullptr)
                                         : converter.ConvertFromMat(mat, MatConvertParam(), nullptr);
            // The second dim from the end is the height of a four-dim mat and tells most cases of
            // one mat type apart in a failure message. For {1, 48} it is 1.
            const std::string label = std::to_string(c.mat_type) + (to_mat ? " to mat " : " from mat ") +
                                      std::to_string(c.mat_dims[c.mat_dims.size() - 2]);
            if (!c.fits) {
                EXPECT_EQ(status, KRNERR_PARAM_ERR) << label;
                EXPECT_EQ(status.message(), "mat size does not match the blob") << label;
                EXPECT_EQ(memory, std::vector<uint8_t>(400, 0x5a)) << label;
                EXPECT_EQ(BlobData<int32_t>(blob.get())[0], 0) << label;
            } else if (to_mat && c.mat_type == NNV12) {
                EXPECT_EQ(status, KRNERR_PARAM_ERR) << label;  // no path writes YUV
            } else {
                EXPECT_EQ(status, KRN_OK) << label << " " << status.description();
            }
        }
    }
}

// Mats the engine makes for a blob always pass, whatever the blob's rank.
TEST(BlobConverterTest, MatsMadeForTheBlobFit) {
    for (const DimsVector& dims : {DimsVector{1, 10}, DimsVector{4}, DimsVector{1, 3, 2, 2, 2}}) {
        auto blob = MakeHostBlob(DATA_TYPE_FLOAT, dims);
        BlobConverter converter(blob.get());
        for (MatType type : {NCHW_FLOAT, RESERVED_BFP16_TEST}) {
            // Without a data pointer the mat gets memory of its own, sized from the blob's dims.
            // The ranks 2, 1 and 5 make sure that the size check does not rely on four dims.
            Mat mat(DEVICE_NAIVE, type, dims);
            ASSERT_NE(mat.GetData(), nullptr);
            EXPECT_EQ(converter.ConvertToMat(mat, MatConvertParam(), nullptr), KRN_OK) << dims.size();
            EXPECT_EQ(converter.ConvertFromMat(mat, MatConvertParam(), nullptr), KRN_OK) << dims.size();
        }
    }
}

// Registries: distinguishable creators under a made-up device type.
const DeviceType kRegistryType = static_cast<DeviceType>(0x7004);

// The conversions do nothing and return a default Status. Only the tag matters, as it tells which
// creator built the object.
class TaggedBlobAcc : public BlobConverterAcc {
public:
    TaggedBlobAcc(Blob* blob, int tag) : BlobConverterAcc(blob), tag(tag) {}
    Status ConvertToMat(Mat&, MatConvertParam, void*) override { return Status(); }
    Status ConvertToMatAsync(Mat&, MatConvertParam, void*) override { return Status(); }
    Status ConvertFromMat(Mat&, MatConvertParam, void*) override { return Status(); }
    Status ConvertFromMatAsync(Mat&, MatConvertParam, void*) override { return Status(); }
    bool ConvertsToMat(MatType) override { return true; }
    bool ConvertsFromMat(MatType) override { return true; }
    int tag;
};

template <int Tag>
class TaggedBlobCreater : public BlobConverterAccCreater {
public:
    std::shared_ptr<BlobConverterAcc> CreateBlobConverterAcc(Blob* blob) override {
        return std::make_shared<TaggedBlobAcc>(blob, Tag);
    }
};

TEST(ConverterRegistryTest, BlobManagerKeepsTheFirstCreatorAndRefusesEmptyOnes) {
    auto& manager = BlobConverterManager::Shared();
    // The return value 0 means stored and 1 means refused. An earlier registration of this type in
    // the same process would already turn this 0 into 1.
    ASSERT_EQ(manager->RegisterBlobConverterAccCreater(kRegistryType, std::make_shared<TaggedBlobCreater<1>>()), 0);
    EXPECT_EQ(manager->RegisterBlobConverterAccCreater(kRegistryType, std::make_shared<TaggedBlobCreater<2>>()), 1);
    EXPECT_EQ(manager->RegisterBlobConverterAccCreater(kRegistryType, nullptr), 1);
    // This type has no creator yet, so the 1 is due to the null pointer. On the line above, the
    // taken type alone would have explained it.
    EXPECT_EQ(manager->RegisterBlobConverterAccCreater(static_cast<DeviceType>(0x7005), nullptr), 1);

    BlobDesc desc;
    desc.device_type = kRegistryType;
    Blob blob(desc);
    // Holding acc keeps its address in use, so the object of the next call cannot land there and
    // look like the same one.
    auto acc = std::dynamic_pointer_cast<TaggedBlobAcc>(manager->CreateBlobConverterAcc(&blob));
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->tag, 1);
    EXPECT_NE(manager->CreateBlobConverterAcc(&blob), acc);  // a new one per call

    desc.device_type = static_cast<DeviceType>(0x7005);
    Blob unregistered(desc);
    // The refused null creator left nothing that could be called: the lookup gives nullptr, as it
    // does for a null blob.
    EXPECT_EQ(manager->CreateBlobConverterAcc(&unregistered), nullptr);
    EXPECT_EQ(manager->CreateBlobConverterAcc(nullptr), nullptr);
}

// Returning nullptr is enough here, because the test registers this creator but does not ask it
// for a converter.
class EmptyMatCreater : public MatConverterAccCreater {
public:
    std::shared_ptr<MatConverterAcc> CreateMatConverterAcc() override { return nullptr; }
};

TEST(ConverterRegistryTest, MatManagerKeepsTheFirstCreatorAndRefusesEmptyOnes) {
    auto& manager = MatConverterManager::Shared();
    auto first = std::make_shared<EmptyMatCreater>();
    // The 0 shows that this registry is separate from the blob one, where the same device type may
    // already be taken.
    ASSERT_EQ(manager->RegisterMatConverterAccCreater(kRegistryType, first), 0);
    EXPECT_EQ(manager->RegisterMatConverterAccCreater(kRegistryType, std::make_shared<EmptyMatCreater>()), 1);
    EXPECT_EQ(manager->RegisterMatConverterAccCreater(static_cast<DeviceType>(0x7005), nullptr), 1);
    EXPECT_EQ(manager->CreateMatConverterAcc(static_cast<DeviceType>(0x7005)), nullptr);
}

}  // namespace
}  // namespace krni
