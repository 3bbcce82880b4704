/*
 * Checks conversion between blobs and mats on the CPU, in both directions. The pair of blob data
 * type and mat type selects the path: pixels are rounded and clamped, floats are scaled per
 * channel, some types are copied raw, and other pairs are refused with a parameter error. The
 * converter reads the blob's descriptor for sizes, so mat dims may be placeholders when a blob is
 * filled. Tests fill a blob or mat by hand, convert it with a null third argument, and compare the
 * memory or the exact error text.
 */
#include "krn/core/default_blob_converter_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_blob_helper.h"
#include "krn/core/blob_int8.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/half.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {
namespace {

using nimbo_test::FillBlob;
using nimbo_test::MakeHostBlob;

// Compared as whole strings, so the wording has to match the converter's messages to the letter.
const char kToMatUnsupported[] = "DefaultBlobConverterAcc::ConvertToMatAsync, convert type not support yet";
const char kFromMatUnsupported[] = "DefaultBlobConverterAcc::ConvertFromMatFunc, convert type not support yet";

// Both lists hold one entry per channel, and a value becomes value * scale + bias.
MatConvertParam Param(std::vector<float> scale, std::vector<float> bias, bool reverse = false) {
    MatConvertParam param;
    param.scale = std::move(scale);
    param.bias = std::move(bias);
    param.reverse_channel = reverse;
    return param;
}

TEST(DefaultBlobConverterToMatTest, EightBitPixelsAreRoundedAndClamped) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 3, 2, 2});
    FillBlob<float>(blob.get(), {-3.0f, 254.6f, 300.0f, 1.4f, 1.5f, 0, 0, 0, 10, 20, 30, 40});
    // The 77 is a marker: the blob has three channels, so the fourth byte of each pixel must keep
    // it.
    std::vector<uint8_t> pixels(16, 77);
    Mat mat(DEVICE_NAIVE, N8UC4, {1, 4, 2, 2}, pixels.data());
    DefaultBlobConverterAcc acc(blob.get());
    ASSERT_EQ(acc.ConvertToMat(mat, MatConvertParam(), nullptr), KRN_OK);
    // The first pixel takes one value from each plane: -3 clamps to 0, 1.5 rounds to 2, and 10
    // stays. In the first plane 254.6 rounds to 255, 300 clamps to 255 and 1.4 rounds to 1.
    const std::vector<uint8_t> expected = {0, 2, 10, 77, 255, 0, 20, 77, 255, 0, 30, 77, 1, 0, 40, 77};
    EXPECT_EQ(pixels, expected);

    // Reversal to N8UC3 swaps red and blue.
    std::vector<uint8_t> bgr(12, 0);
    Mat mat3(DEVICE_NAIVE, N8UC3, {1, 3, 2, 2}, bgr.data());
    ASSERT_EQ(acc.ConvertToMat(mat3, Param({1, 1, 1}, {0, 0, 0}, true), nullptr), KRN_OK);
    EXPECT_EQ(bgr, (std::vector<uint8_t>{10, 2, 0, 20, 0, 255, 30, 0, 255, 40, 0, 1}));
}

TEST(DefaultBlobConverterToMatTest, ReversalOfFloatMatFailsAfterWritingTheValues) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 3, 1, 1});
    FillBlob<float>(blob.get(), {1, 2, 3});
    std::vector<float> out(3, 0.0f);
    Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 3, 1, 1}, out.data());
    Status status = DefaultBlobConverterAcc(blob.get()).ConvertToMat(mat, Param({2, 2, 2}, {1, 1, 1}, true), nullptr);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "reverse type not support yet, mat type: 32");
    // The values are scaled before the reversal is refused (1 * 2 + 1 = 3), so an error does not
    // mean that the mat was left untouched.
    EXPECT_EQ(out, (std::vector<float>{3, 5, 7}));
}

// Int32, int64, half and bfloat16 blobs, and int8 blobs without scales (a
// comparison's truths), are values.
TEST(DefaultBlobConverterToMatTest, ValueBlobsAreScaledIntoFloats) {
    const std::vector<float> values = {0, 1, -2, 3, 4, 5, 6, -7};
    auto int32_blob = MakeHostBlob(DATA_TYPE_INT32, {2, 2, 1, 2});
    FillBlob<int32_t>(int32_blob.get(), {0, 1, -2, 3, 4, 5, 6, -7});
    auto int8_blob = MakeHostBlob(DATA_TYPE_INT8, {2, 2, 1, 2});
    FillBlob<int8_t>(int8_blob.get(), {0, 1, -2, 3, 4, 5, 6, -7});
    auto int64_blob = MakeHostBlob(DATA_TYPE_INT64, {2, 2, 1, 2});
    FillBlob<int64_t>(int64_blob.get(), {0, 1, -2, 3, 4, 5, 6, -7});
    auto half_blob = MakeHostBlob(DATA_TYPE_HALF, {2, 2, 1, 2});
    FillBlob<half_float::half>(half_blob.get(), std::vector<half_float::half>(values.begin(), values.end()));
    auto bfloat16_blob = MakeHostBlob(DATA_TYPE_BFP16, {2, 2, 1, 2});
    FillBlob<bfp16_t>(bfloat16_blob.get(), std::vector<bfp16_t>(values.begin(), values.end()));
    for (Blob* blob : {int32_blob.get(), int8_blob.get(), int64_blob.get(), half_blob.get(), bfloat16_blob.get()}) {
        SCOPED_TRACE(blob->GetBlobDesc().data_type);
        std::vector<float> out(8, 0.0f);
        Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {2, 2, 1, 2}, out.data());
        ASSERT_EQ(DefaultBlobConverterAcc(blob).ConvertToMat(mat, Param({0.5f, 0.5f}, {1, 1}), nullptr), KRN_OK);
        // Each value is halved and moved by 1: -2 gives 0 and -7 gives -2.5. All five types must
        // agree exactly, so the inputs are small whole numbers that each type can hold.
        EXPECT_EQ(out, (std::vector<float>{1, 1.5f, 0, 2.5f, 3, 3.5f, 4, -2.5f}));
    }
}

// A network input of int8 without scales (a condition, say), int64, half or
// bfloat16 takes float planes by value: scaled, then whole numbers truncated
// toward zero and held to the type's range (NaN 0), floats narrowed as the
// type narrows (half to the nearest, bfloat16 by truncation); the other mats
// have no sound conversion to them.
TEST(DefaultBlobConverterTest, ValueBlobsAreFilledFromFloatsByValue) {
    const std::vector<float> in = {0, 1, -2.9f, 2.9f, 300, -300, NAN, 63.75f};
    // Channel 1 is scaled by 2 and moved by 1: 601, -599, NaN, 128.5.
    const struct {
        DataType type;
        // The blob's content after filling, as floats. INT8 clamps 300 to 127 and 128.5 to 127.
        // BFP16 has steps of 4 between 512 and 1024, so truncation toward zero turns 601 into 600
        // and -599 into -596.
        std::vector<float> held;
    } cases[] = {
        {DATA_TYPE_INT8, {0, 1, -2, 2, 127, -128, 0, 127}},
        {DATA_TYPE_INT64, {0, 1, -2, 2, 601, -599, 0, 128}},
        {DATA_TYPE_HALF, {0, 1, -2.900390625f, 2.900390625f, 601, -599, NAN, 128.5f}},
        {DATA_TYPE_BFP16, {0, 1, -2.890625f, 2.890625f, 600, -596, NAN, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto blob = MakeHostBlob(c.type, {1, 2, 1, 4});
        std::vector<float> planes = in;
        Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 2, 1, 4}, planes.data());
        ASSERT_EQ(DefaultBlobConverterAcc(blob.get()).ConvertFromMat(mat, Param({1, 2}, {0, 1}), nullptr), KRN_OK);
        // -1 appears in no expected list, so an element that was not written shows up.
        std::vector<float> held(8, -1.0f);
        Mat back(DEVICE_NAIVE, NCHW_FLOAT, {1, 2, 1, 4}, held.data());
        // Reads the blob back with default parameters, so this test also relies on the value
        // conversion to floats being right.
        ASSERT_EQ(DefaultBlobConverterAcc(blob.get()).ConvertToMat(back, MatConvertParam(), nullptr), KRN_OK);
        for (size_t i = 0; i < held.size(); ++i) {
            // NaN compares unequal to itself, so a pair of NaNs needs its own test.
            EXPECT_TRUE(held[i] == c.held[i] || (std::isnan(held[i]) && std::isnan(c.held[i])))
                << "element " << i << ": " << held[i];
        }
    }

    std::vector<uint8_t> pixels(8, 1);
    Mat gray(DEVICE_NAIVE, NGRAY, {1, 1, 2, 4}, pixels.data());
    // One channel suits a gray mat, so the refusal comes from the data type and not from the
    // shape.
    auto one_channel = MakeHostBlob(DATA_TYPE_INT8, {1, 1, 2, 4});
    Status status = DefaultBlobConverterAcc(one_channel.get()).ConvertFromMat(gray, MatConvertParam(), nullptr);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), kFromMatUnsupported);
}

TEST(DefaultBlobConverterToMatTest, Bfloat16TestTypeTruncates) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 2, 1, 1});
    // The low half, 0xC000, is more than half a step: rounding to nearest would give 0x3F81,
    // truncation gives 0x3F80.
    uint32_t bits = 0x3F80C000u;
    float rounded_up;
    std::memcpy(&rounded_up, &bits, sizeof(bits));
    FillBlob<float>(blob.get(), {1.0f, rounded_up});
    std::vector<uint16_t> out(2, 0);
    Mat mat(DEVICE_NAIVE, RESERVED_BFP16_TEST, {1, 2, 1, 1}, out.data());
    ASSERT_EQ(DefaultBlobConverterAcc(blob.get()).ConvertToMat(mat, MatConvertParam(), nullptr), KRN_OK);
    EXPECT_EQ(out, (std::vector<uint16_t>{0x3F80, 0x3F80}));
}

TEST(DefaultBlobConverterTest, RawCopiesIgnoreScaleAndReversal) {
    auto blob = MakeHostBlob(DATA_TYPE_INT8, {1, 3, 1, 2});
    FillBlob<int8_t>(blob.get(), {1, -2, 3, -4, 5, -6});
    std::vector<int8_t> out(6, 0);
    Mat mat(DEVICE_NAIVE, RESERVED_INT8_TEST, {1, 3, 1, 2}, out.data());
    DefaultBlobConverterAcc acc(blob.get());
    // Reversal makes a float mat fail, but a raw int8 copy ignores it and succeeds.
    ASSERT_EQ(acc.ConvertToMat(mat, Param({3, 3, 3}, {1, 1, 1}, true), nullptr), KRN_OK);
    EXPECT_EQ(out, (std::vector<int8_t>{1, -2, 3, -4, 5, -6}));

    std::vector<int32_t> ints = {9, 8, 7, 6};
    auto int_blob = MakeHostBlob(DATA_TYPE_INT32, {1, 4});
    Mat int_mat(DEVICE_NAIVE, NC_INT32, {1, 4}, ints.data());
    // One scale for four channels would be too short a list on a scaling path; the raw copy does
    // not look at it.
    ASSERT_EQ(DefaultBlobConverterAcc(int_blob.get()).ConvertFromMat(int_mat, Param({2}, {2}, true), nullptr), KRN_OK);
    EXPECT_EQ(std::vector<int32_t>(BlobData<int32_t>(int_blob.get()), BlobData<int32_t>(int_blob.get()) + 4), ints);
}

TEST(DefaultBlobConverterTest, PairsWithoutASoundConversionAreRefused) {
    struct Case {
        DataType data_type;
        MatType mat_type;
        bool to_mat;
        std::string message;
    };
    const std::vector<Case> cases = {
        {DATA_TYPE_FLOAT, NC_INT32, true, kToMatUnsupported},
        {DATA_TYPE_FLOAT, RESERVED_FP16_TEST, true, kToMatUnsupported},
        {DATA_TYPE_HALF, N8UC3, true, kToMatUnsupported},
        {DATA_TYPE_INT64, NC_INT32, true, kToMatUnsupported},
        {DATA_TYPE_BFP16, NGRAY, true, kToMatUnsupported},
        {DATA_TYPE_INT32, N8UC3, true, kToMatUnsupported},
        {DATA_TYPE_FLOAT, NC_INT32, false, kFromMatUnsupported},
        {DATA_TYPE_HALF, N8UC4, false, kFromMatUnsupported},
        {DATA_TYPE_INT64, NC_INT32, false, kFromMatUnsupported},
        {DATA_TYPE_BFP16, NGRAY, false, kFromMatUnsupported},
        {DATA_TYPE_INT32, NCHW_FLOAT, false, kFromMatUnsupported},
    };
    std::vector<float> buffer(64, 0.0f);
    for (const Case& c : cases) {
        // Three channels and default parameters satisfy the three-channel pixel paths, so those
        // rows fail for their type pair and not with the invalid parameter message.
        auto blob = MakeHostBlob(c.data_type, {1, 3, 2, 2});
        Mat mat(DEVICE_NAIVE, c.mat_type, {1, 3, 2, 2}, buffer.data());
        DefaultBlobConverterAcc acc(blob.get());
        Status status = c.to_mat ? acc.ConvertToMat(mat, MatConvertParam(), nullptr)
                                 : acc.ConvertFromMat(mat, MatConvertParam(), nullptr);
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << c.data_type << " " << c.mat_type << " " << c.to_mat;
        EXPECT_EQ(status.message(), c.message) << c.data_type << " " << c.mat_type << " " << c.to_mat;
    }
}

// What the converter declares it gives to a mat and fills from one (the
// questions the network asks of every output and input) is what it
// converts: every blob type against every mat type, both ways.
TEST(DefaultBlobConverterTest, DeclaresWhatItConvertsBothWays) {
    IntScaleResource scales;
    const float scale = 0.5f;
    scales.scale_handle = RawBuffer(4, reinterpret_cast<char*>(const_cast<float*>(&scale)));
    const DataType types[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT8,  DATA_TYPE_INT32,
                              DATA_TYPE_BFP16, DATA_TYPE_INT64, static_cast<DataType>(6)};
    const MatType mats[] = {N8UC3, N8UC4, NGRAY, NCHW_FLOAT, NC_INT32, RESERVED_BFP16_TEST, RESERVED_FP16_TEST,
                            RESERVED_INT8_TEST};
    for (DataType type : types) {
        for (bool quantised : {false, true}) {
            // Only int8 has a quantised form; the other types run once, as plain values.
            if (quantised && type != DATA_TYPE_INT8) {
                continue;
            }
            BlobDesc desc;
            desc.data_type = type;
            // Four channels and default parameters keep the shape from being the reason for a
            // refusal, so the result depends on the type pair.
            desc.dims = {1, 4, 2, 2};
            std::vector<char> memory(256, 0);
            BlobHandle handle;
            handle.base = memory.data();
            std::unique_ptr<Blob> blob = quantised ? std::make_unique<BlobInt8>(desc, handle)
                                                   : std::make_unique<Blob>(desc, handle);
            if (quantised) {
                // The downcast is valid only in this branch, where the object was created as a
                // BlobInt8.
                static_cast<BlobInt8*>(blob.get())->SetIntResource(&scales);
            }
            DefaultBlobConverterAcc acc(blob.get());
            for (MatType mat_type : mats) {
                std::vector<char> mat_memory(256, 0);
                Mat mat(DEVICE_NAIVE, mat_type, {1, 4, 2, 2}, mat_memory.data());
                // The declaration is compared with a real conversion instead of a table, so a pair
                // added to only one of the two fails here.
                EXPECT_EQ(acc.ConvertsToMat(mat_type), acc.ConvertToMat(mat, MatConvertParam(), nullptr) == KRN_OK)
                    << "type " << type << (quantised ? " quantised" : "") << ", mat " << mat_type;
                EXPECT_EQ(acc.ConvertsFromMat(mat_type),
                          acc.ConvertFromMat(mat, MatConvertParam(), nullptr) == KRN_OK)
                    << "type " << type << (quantised ? " quantised" : "") << ", from mat " << mat_type;
            }
        }
    }
}

TEST(DefaultBlobConverterTest, EightBitPathsNeedThreeChannelsAndFullLists) {
    std::vector<uint8_t> pixels(64, 0);
    struct Case {
        DimsVector blob_dims;
        MatType mat_type;
        MatConvertParam param;
    };
    // The first two rows have too few channels for colour pixels. The others have a scale list, a
    // bias list or both shorter than the channel count: 2 of 3, 3 of 4 and 0 of 1.
    const std::vector<Case> cases = {
        {{1, 2, 2, 2}, N8UC3, MatConvertParam()},
        {{1, 2, 2, 2}, N8UC4, MatConvertParam()},
        {{1, 3, 2, 2}, N8UC3, Param({1, 1}, {0, 0, 0})},
        {{1, 4, 2, 2}, N8UC4, Param({1, 1, 1, 1}, {0, 0, 0})},
        {{1, 1, 2, 2}, NGRAY, Param({}, {})},
    };
    for (const Case& c : cases) {
        auto blob = MakeHostBlob(DATA_TYPE_FLOAT, c.blob_dims);
        // The mat has four channels in every row, so it is the blob's channel count that gets
        // judged.
        Mat mat(DEVICE_NAIVE, c.mat_type, {1, 4, 2, 2}, pixels.data());
        DefaultBlobConverterAcc acc(blob.get());
        for (Status status : {acc.ConvertToMat(mat, c.param, nullptr), acc.ConvertFromMat(mat, c.param, nullptr)}) {
            EXPECT_EQ(status, KRNERR_PARAM_ERR) << c.mat_type;
            EXPECT_EQ(status.message(), "blob converter param is invalid!") << c.mat_type;
        }
    }
}

TEST(DefaultBlobConverterTest, EmptyBlobConvertsNothing) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 3, 0, 4});
    // With zero height there are no elements to convert, so a null data pointer is accepted and
    // both directions succeed.
    Mat mat(DEVICE_NAIVE, N8UC3, {1, 3, 0, 4}, nullptr);
    DefaultBlobConverterAcc acc(blob.get());
    EXPECT_EQ(acc.ConvertToMat(mat, MatConvertParam(), nullptr), KRN_OK);
    EXPECT_EQ(acc.ConvertFromMat(mat, MatConvertParam(), nullptr), KRN_OK);

    DefaultBlobConverterAcc no_blob(nullptr);
    // The two directions word this error differently: blob here, blob_ with an underscore below.
    EXPECT_EQ(no_blob.ConvertToMat(mat, MatConvertParam(), nullptr).message(), "input/output blob is null");
    EXPECT_EQ(no_blob.ConvertFromMat(mat, MatConvertParam(), nullptr).message(), "input/output blob_ is null");
}

TEST(DefaultBlobConverterFromMatTest, FloatMatIsCopiedOrScaled) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 2, 1, 3});
    std::vector<float> input = {1, -2, 3.5f, 4, 5, 6};
    Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 2, 1, 3}, input.data());
    DefaultBlobConverterAcc acc(blob.get());
    ASSERT_EQ(acc.ConvertFromMat(mat, MatConvertParam(), nullptr), KRN_OK);
    EXPECT_EQ(std::vector<float>(BlobData<float>(blob.get()), BlobData<float>(blob.get()) + 6), input);

    // Filling again overwrites the blob: the results are twice the input, not twice the earlier
    // content.
    ASSERT_EQ(acc.ConvertFromMat(mat, Param({2, 2}, {0, 0}), nullptr), KRN_OK);
    EXPECT_EQ(std::vector<float>(BlobData<float>(blob.get()), BlobData<float>(blob.get()) + 6),
              (std::vector<float>{2, -4, 7, 8, 10, 12}));
}

// Expected planes of an N8UC3 conversion of interleaved BGR pixels.
std::vector<float> BgrToPlanes(const std::vector<uint8_t>& bgr, int batch, int hw, const MatConvertParam& param) {
    std::vector<float> planes(bgr.size());
    for (int b = 0; b < batch; ++b) {
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < hw; ++i) {
                // The source interleaves channels per pixel and the target keeps whole planes. For
                // b = 1, k = 1, i = 0 and hw = 2, byte (2 + 0) * 3 + 1 = 7 goes to element (3 + 1)
                // * 2 + 0 = 8.
                planes[(b * 3 + k) * hw + i] = bgr[(b * hw + i) * 3 + k] * param.scale[k] + param.bias[k];
            }
        }
    }
    return planes;
}

TEST(DefaultBlobConverterFromMatTest, EightBitPixelsFillPlanesAndIgnoreTheFourthByte) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {2, 3, 1, 2});
    // The fourth bytes, 200 to 203, are far from the colour values, so one that leaked into a
    // plane would stand out.
    std::vector<uint8_t> pixels = {1, 2, 3, 200, 4, 5, 6, 201, 7, 8, 9, 202, 10, 11, 12, 203};
    // The caller's dims are placeholders: the blob sizes the work.
    Mat mat(DEVICE_NAIVE, N8UC4, {1, 0, 0, 0}, pixels.data());
    // Each channel gets its own scale and bias: the first pixel 1, 2, 3 becomes 1, 2 * 2 + 1 = 5
    // and 3 * 0.5 - 1 = 0.5.
    MatConvertParam param = Param({1, 2, 0.5f}, {0, 1, -1});
    DefaultBlobConverterAcc acc(blob.get());
    ASSERT_EQ(acc.ConvertFromMat(mat, param, nullptr), KRN_OK);
    EXPECT_EQ(std::vector<float>(BlobData<float>(blob.get()), BlobData<float>(blob.get()) + 12),
              (std::vector<float>{1, 4, 5, 11, 0.5f, 2, 7, 10, 17, 23, 3.5f, 5}));

    // Reversed: the caller's pixels stay as they are.
    const std::vector<uint8_t> before = pixels;
    // Channels are swapped before scaling, so scale and bias follow the target plane and not the
    // original colour: plane 0 starts with 3 * 1 + 0 = 3 and plane 2 with 1 * 0.5 - 1 = -0.5.
    param.reverse_channel = true;
    ASSERT_EQ(acc.ConvertFromMat(mat, param, nullptr), KRN_OK);
    EXPECT_EQ(pixels, before);
    EXPECT_EQ(std::vector<float>(BlobData<float>(blob.get()), BlobData<float>(blob.get()) + 12),
              (std::vector<float>{3, 6, 5, 11, -0.5f, 1, 9, 12, 17, 23, 2.5f, 4}));

    std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Mat mat3(DEVICE_NAIVE, N8UC3, {1, 0, 0, 0}, bgr.data());
    ASSERT_EQ(acc.ConvertFromMat(mat3, param, nullptr), KRN_OK);
    // The helper does not look at reverse_channel, so it is given pixels whose first and third
    // bytes are already swapped.
    std::vector<uint8_t> swapped = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    param.reverse_channel = false;
    EXPECT_EQ(std::vector<float>(BlobData<float>(blob.get()), BlobData<float>(blob.get()) + 12),
              BgrToPlanes(swapped, 2, 2, param));
}

TEST(DefaultBlobConverterFromMatTest, YuvEqualsTheNaiveKernelThenTheBgrPath) {
    const int batch = 2, height = 2, width = 4, hw = height * width;
    // A YUV 4:2:0 image takes one and a half bytes per pixel: 8 pixels need 12 bytes, and two
    // images 24.
    std::vector<uint8_t> yuv(batch * hw * 3 / 2);
    for (size_t i = 0; i < yuv.size(); ++i) {
        // The cast wraps the sum modulo 256, which spreads the samples over the byte range.
        yuv[i] = static_cast<uint8_t>(i * 37 + 16);
    }
    const MatConvertParam param = Param({0.5f, 1, 2}, {1, 0, -3});
    for (MatType type : {NNV12, NNV21}) {
        std::vector<uint8_t> bgr(batch * hw * 3);
        for (int b = 0; b < batch; ++b) {
            // The kernel handles one image per call, so the loop steps 12 bytes through the YUV
            // data and 24 through the BGR data. The last argument tells NNV12 from NNV21.
            NaiveYUVToBGROrBGRA(yuv.data() + b * hw * 3 / 2, bgr.data() + b * hw * 3, 3, height, width, type == NNV12);
        }
        auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {batch, 3, height, width});
        Mat mat(DEVICE_NAIVE, type, {1, 0, 0, 0}, yuv.data());
        ASSERT_EQ(DefaultBlobConverterAcc(blob.get()).ConvertFromMat(mat, param, nullptr), KRN_OK) << type;
        EXPECT_EQ(std::vector<float>(BlobData<float>(blob.get()), BlobData<float>(blob.get()) + bgr.size()),
                  BgrToPlanes(bgr, batch, hw, param))
            << type;
    }

    // Chroma is shared by two rows and two columns, so both sides must be even. Here only the
    // height, 3, breaks that rule.
    auto odd = MakeHostBlob(DATA_TYPE_FLOAT, {1, 3, 3, 4});
    Mat mat(DEVICE_NAIVE, NNV12, {1, 3, 3, 4}, yuv.data());
    Status status = DefaultBlobConverterAcc(odd.get()).ConvertFromMat(mat, MatConvertParam(), nullptr);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "invaild width or height for YUV");
}

TEST(DefaultBlobConverterFromMatTest, ReservedTestTypesWidenToFloat) {
    auto blob = MakeHostBlob(DATA_TYPE_FLOAT, {1, 2});
    // These are the upper 16 bits of the floats 1 and -3; widening adds zero bits, so the results
    // compare exactly.
    std::vector<uint16_t> bf16 = {0x3F80, 0xC040};
    Mat bf16_mat(DEVICE_NAIVE, RESERVED_BFP16_TEST, {1, 2}, bf16.data());
    DefaultBlobConverterAcc acc(blob.get());
    ASSERT_EQ(acc.ConvertFromMat(bf16_mat, MatConvertParam(), nullptr), KRN_OK);
    EXPECT_EQ(BlobData<float>(blob.get())[0], 1.0f);
    EXPECT_EQ(BlobData<float>(blob.get())[1], -3.0f);

    std::vector<half_float::half> halves = {half_float::half(0.5f), half_float::half(-2.0f)};
    Mat half_mat(DEVICE_NAIVE, RESERVED_FP16_TEST, {1, 2}, halves.data());
    ASSERT_EQ(acc.ConvertFromMat(half_mat, MatConvertParam(), nullptr), KRN_OK);
    EXPECT_EQ(BlobData<float>(blob.get())[0], 0.5f);
    EXPECT_EQ(BlobData<float>(blob.get())[1], -2.0f);
}

TEST(DefaultBlobConverterInt8Test, RoundTripStaysWithinHalfAScaleStep) {
    BlobDesc desc;
    desc.device_type = DEVICE_NAIVE;
    desc.data_type = DATA_TYPE_INT8;
    desc.dims = {1, 2, 1, 4};
    std::vector<int8_t> storage(8);
    // The blob wraps storage without owning it, so the vector has to outlive the blob and keep its
    // size.
    BlobInt8 blob(desc, BlobHandle{storage.data(), 0});

    IntScaleResource resource;
    std::vector<float> scales = {0.1f, 0.25f};
    std::vector<int8_t> zeros = {3, -5};
    // RawBuffer sizes are in bytes: two floats take 8, and the two int8 zero points below take 2.
    resource.scale_handle = RawBuffer(8, reinterpret_cast<char*>(scales.data()));
    resource.zero_point_handle = RawBuffer(2, reinterpret_cast<char*>(zeros.data()));
    resource.zero_point_handle.SetDataType(DATA_TYPE_INT8);
    // The blob keeps this pointer, so the change made to resource further down reaches it without
    // another call.
    blob.SetIntResource(&resource);

    // With these scales and zero points the values stay inside the int8 range (7 / 0.1 is 70, 20 /
    // 0.25 is 80), so clamping adds no error.
    std::vector<float> input = {0.0f, 1.23f, -2.5f, 7.0f, 3.3f, -10.0f, 0.12f, 20.0f};
    Mat in(DEVICE_NAIVE, NCHW_FLOAT, {1, 2, 1, 4}, input.data());
    DefaultBlobConverterAcc acc(&blob);
    ASSERT_EQ(acc.ConvertFromMat(in, MatConvertParam(), nullptr), KRN_OK);
    std::vector<float> output(8, 0.0f);
    Mat out(DEVICE_NAIVE, NCHW_FLOAT, {1, 2, 1, 4}, output.data());
    ASSERT_EQ(acc.ConvertToMat(out, MatConvertParam(), nullptr), KRN_OK);
    for (int i = 0; i < 8; ++i) {
        // Rounding to a whole step loses at most half of it: 0.05 in the first channel and 0.125
        // in the second. The 1e-6 allows for float arithmetic, and i / 4 is the element's channel.
        EXPECT_LE(std::fabs(output[i] - input[i]), scales[i / 4] / 2 + 1e-6f) << i;
    }

    // A scale list that does not cover the channels is refused, as is a blob without scales.
    std::vector<float> three_scales(3, 1.0f);
    resource.scale_handle = RawBuffer(12, reinterpret_cast<char*>(three_scales.data()));
    // The new shape still has 8 elements and so fits the storage, but its four channels no longer
    // match the three scales.
    desc.dims = {1, 4, 1, 2};
    blob.SetBlobDesc(desc);
    EXPECT_EQ(acc.ConvertToMat(out, MatConvertParam(), nullptr), KRNERR_PARAM_ERR);
    // A plain int8 Blob without scales is converted by value in the tests above; a BlobInt8
    // without its resource is refused.
    blob.SetIntResource(nullptr);
    EXPECT_EQ(acc.ConvertFromMat(in, MatConvertParam(), nullptr), KRNERR_PARAM_ERR);
}

}  // namespace
}  // namespace krni
