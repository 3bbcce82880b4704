/*
 * Tests the conversion of Metal blobs to and from mats, both by the values produced and by the GPU
 * work issued. The fixture loads the kernel library, takes a command queue and owns the blobs;
 * conversions then go through BlobConverter, which makes checks of its own first, or straight to
 * MetalBlobConverterAcc. A scoped recorder catches the dispatches, so tests can compare kernel
 * names, parameter words and thread groups. Value tests compare with plain arithmetic or with the
 * CPU converter, allowing for half precision where it matters.
 */
#include "krn/device/metal/metal_blob_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/core/blob_int8.h"
#include "krn/device/metal/metal_context.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "platform/metal/mtl_texture.h"
#include "support/blob_factory.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::FillMetalBlob;
using nimbo_test::MetalBlobValues;

// Gives the bit pattern of the float, not its rounded value: 1.0f becomes 0x3F800000. Parameter
// buffers are compared as 32-bit words, and copying the bytes avoids reading a float through an
// integer pointer.
int32_t ConverterFloatWord(float value) {
    int32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// Every value within half precision of the reference (relative to 1 or more).
void ExpectNearHalf(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    // The sizes must agree before the loop indexes both vectors. A failure here ends this helper,
    // while the calling test carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // The allowed error is 0.002 up to a magnitude of 1 and grows with the value beyond that:
        // for -4 it is 0.008.
        EXPECT_NEAR(got[i], want[i], 2e-3f * std::max(1.0f, std::fabs(want[i]))) << what << " at " << i;
    }
}

// Reads the texture with rows of exactly width x 4 bytes, so the result has no row padding and can
// be compared directly with a host image.
std::vector<uint8_t> TextureBytes(const Mat& mat) {
    std::shared_ptr<MTLTexture> texture = mtl_standin::Bridge<MTLTexture>(mat.GetData());
    std::vector<uint8_t> bytes(texture->width() * texture->height() * 4);
    texture->getBytes(bytes.data(), texture->width() * 4, MTLRegionMake2D(0, 0, texture->width(), texture->height()),
                      0);
    return bytes;
}

// The vector must hold width x height x 4 bytes, since just the row length is passed along. A
// texture 7 wide and 10 high takes 280.
void FillTexture(const Mat& mat, const std::vector<uint8_t>& bytes) {
    std::shared_ptr<MTLTexture> texture = mtl_standin::Bridge<MTLTexture>(mat.GetData());
    ASSERT_TRUE(texture->replaceRegion(MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0, bytes.data(),
                                       texture->width() * 4));
}

class MetalBlobConverterTest : public testing::Test {
protected:
    void SetUp() override {
        // Converters are handed the queue and nothing else, so this is how they come to the
        // kernels; a queue from a context without a library is refused in a test below.
        ASSERT_EQ(context_.LoadLibrary({NIMBO_METAL_LIBRARY}), KRN_OK);
        ASSERT_EQ(context_.GetCommandQueue(&queue_), KRN_OK);
    }

    // A Metal blob with memory of its own.
    Blob* MetalBlob(const DimsVector& dims, DataType type = DATA_TYPE_HALF, DataFormat format = DATA_FORMAT_NC4HW4) {
        BlobDesc desc;
        desc.device_type = DEVICE_METAL;
        desc.data_type = type;
        desc.data_format = format;
        desc.dims = dims;
        // The vector owns the blob and the caller gets a plain pointer. Because the elements are
        // unique pointers, that pointer stays valid when the vector grows, until the fixture is
        // destroyed.
        blobs_.push_back(std::make_unique<Blob>(desc, true));
        return blobs_.back().get();
    }

    // The one dispatch of a conversion, with groups of `width` threads.
    mtl_standin::Dispatch OneDispatch(const std::function<Status()>& convert, NSUInteger width = 32) {
        // The width and the recorder apply until this function returns, so other conversions in
        // the same test are not counted.
        mtl_standin::ScopedSettings settings;
        settings.SetThreadExecutionWidth(width);
        mtl_standin::ScopedRecorder recorder;
        const Status status = convert();
        EXPECT_EQ(status, KRN_OK) << status.message();
        std::vector<mtl_standin::Dispatch> dispatches = recorder.dispatches();
        EXPECT_EQ(dispatches.size(), 1u);
        // The checks above do not stop the function, so an empty list has to be handled here and
        // not indexed.
        return dispatches.empty() ? mtl_standin::Dispatch() : dispatches[0];
    }

    MetalContext context_;
    void* queue_ = nullptr;
    // Declared after the context, so the blobs are released before it.
    std::vector<std::unique_ptr<Blob>> blobs_;
    nimbo_test::BlobFactory host_;
};

TEST(MetalBlobConverterRegistrationTest, TheManagerMakesTheMetalConverterAndRefusesASecond) {
    BlobDesc desc;
    desc.device_type = DEVICE_METAL;
    Blob blob(desc);
    // The converter is a temporary that lives to the end of this statement, which is long enough
    // for the type check.
    EXPECT_NE(dynamic_cast<MetalBlobConverterAcc*>(BlobConverterManager::Shared()->CreateBlobConverterAcc(&blob).get()),
              nullptr);
    testing::internal::CaptureStderr();
    // The Metal creator is already registered when the test starts, so this attempt must return
    // nonzero.
    EXPECT_NE(BlobConverterManager::Shared()->RegisterBlobConverterAccCreater(
                  DEVICE_METAL, std::make_shared<MetalBlobConverterAccCreater>()),
              0);
    testing::internal::GetCapturedStderr();
}

// Walks a table of combinations and expects either the named kernel or a refusal that dispatches
// nothing.
TEST_F(MetalBlobConverterTest, KernelChoiceFollowsMatTypeDirectionLayoutTypeAndDevice) {
    struct Row {
        MatType mat_type;
        bool to_mat;
        DataFormat format;
        DataType type;
        DeviceType mat_device;
        const char* kernel;  // "" when refused
    };
    const DataFormat nc4 = DATA_FORMAT_NC4HW4, nchw = DATA_FORMAT_NCHW;
    const DataType half = DATA_TYPE_HALF, f32 = DATA_TYPE_FLOAT, i32 = DATA_TYPE_INT32;
    // The mat's device decides the kernel for N8UC4 output: a Metal mat is written as a texture, a
    // host mat as a buffer. On input, host and Metal N8UC4 mats share the texture kernel. An int32
    // blob going to NCHW_FLOAT uses one kernel for both layouts, despite the nc4hw4 in its name.
    const Row rows[] = {
        {N8UC3, false, nc4, half, DEVICE_NAIVE, "image_converter_buffer_bgr_2_buffer_nc4hw4"},
        {N8UC3, true, nc4, half, DEVICE_ARM, "image_converter_buffer_nc4hw4_2_buffer_bgr"},
        {N8UC4, false, nc4, half, DEVICE_METAL, "image_converter_texture_bgra8888_2_buffer_nc4hw4"},
        {N8UC4, false, nc4, f32, DEVICE_NAIVE, "image_converter_texture_bgra8888_2_buffer_nc4hw4"},
        {N8UC4, false, nchw, f32, DEVICE_METAL, "image_converter_texture_bgra8888_2_buffer_nchw_f"},
        {N8UC4, true, nc4, half, DEVICE_METAL, "image_converter_buffer_nc4hw4_2_texture_bgra8888"},
        {N8UC4, true, nc4, half, DEVICE_NAIVE, "image_converter_buffer_nc4hw4_2_buffer_bgra"},
        {N8UC4, true, nchw, f32, DEVICE_METAL, "image_converter_buffer_nchw_f_2_texture_bgra8888"},
        {N8UC4, true, nchw, f32, DEVICE_NAIVE, ""},
        {N8UC4, false, nchw, half, DEVICE_METAL, ""},
        {N8UC4, false, nc4, i32, DEVICE_METAL, ""},
        {NCHW_FLOAT, false, nc4, half, DEVICE_METAL, "data_converter_nchw_2_nc4hw4_float_v2"},
        {NCHW_FLOAT, false, nchw, half, DEVICE_NAIVE, "data_converter_nchw_float2ftype"},
        {NCHW_FLOAT, true, nc4, i32, DEVICE_NAIVE, "data_converter_nc4hw4_2_nchw_int322float_v2"},
        {NCHW_FLOAT, true, nchw, i32, DEVICE_METAL, "data_converter_nc4hw4_2_nchw_int322float_v2"},
        {NCHW_FLOAT, true, nc4, half, DEVICE_ARM, "data_converter_nc4hw4_2_nchw_float_v2"},
        {NCHW_FLOAT, true, nchw, half, DEVICE_NAIVE, "data_converter_nchw_ftype2float"},
        {RESERVED_BFP16_TEST, false, nc4, half, DEVICE_NAIVE, "data_converter_nchw_2_nc4hw4_half_v2"},
        {RESERVED_BFP16_TEST, false, nchw, half, DEVICE_NAIVE, "data_converter_nchw_half2ftype"},
        {RESERVED_BFP16_TEST, true, nc4, half, DEVICE_NAIVE, "data_converter_nc4hw4_2_nchw_half_v2"},
        {RESERVED_BFP16_TEST, true, nchw, half, DEVICE_NAIVE, "data_converter_nchw_ftype2half"},
        {NC_INT32, false, nc4, i32, DEVICE_METAL, "data_converter_nchw_2_nc4hw4_int32_v2"},
        {NC_INT32, true, nc4, i32, DEVICE_NAIVE, "data_converter_nc4hw4_2_nchw_int32_v2"},
        {NC_INT32, false, nchw, i32, DEVICE_NAIVE, "data_converter_nchw_int"},
        {NC_INT32, true, nchw, i32, DEVICE_METAL, "data_converter_nchw_int"},
        {NC_INT32, true, nc4, half, DEVICE_NAIVE, ""},
    };
    // Five channels need a second, partly filled group of four in the packed layout.
    const DimsVector dims = {1, 5, 3, 4};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kernel << " mat " << row.mat_type << (row.to_mat ? " to" : " from")
                                        << " format " << row.format << " type " << row.type << " device "
                                        << row.mat_device);
        Blob* blob = MetalBlob(dims, row.type, row.format);
        DimsVector mat_dims = dims;
        // Image mats keep their own 3 or 4 channels, whatever the blob has.
        if (row.mat_type == N8UC3 || row.mat_type == N8UC4) {
            mat_dims[1] = row.mat_type == N8UC3 ? 3 : 4;
        }
        Mat mat(row.mat_device, row.mat_type, mat_dims);
        ASSERT_NE(mat.GetData(), nullptr);
        BlobConverter converter(blob);
        // Made anew for each row, after the mat is allocated, so exactly one dispatch can be
        // expected.
        mtl_standin::ScopedRecorder recorder;
        const Status status = row.to_mat ? converter.ConvertToMat(mat, MatConvertParam(), queue_)
                                         : converter.ConvertFromMat(mat, MatConvertParam(), queue_);
        // An empty kernel name marks a combination that must be refused before any work is issued.
        if (row.kernel[0] == '\0') {
            EXPECT_EQ(status, KRNERR_INVALID_SIZE);
            EXPECT_EQ(status.message(), "mat converter func not found");
            EXPECT_TRUE(recorder.dispatches().empty());
            continue;
        }
        ASSERT_EQ(status, KRN_OK) << status.message();
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        EXPECT_EQ(recorder.dispatches()[0].kernel, row.kernel);
    }
    // Float values into int32 blobs (indices) are refused as the CPU device
    // refuses them: they come as NC_INT32 mats.
    for (DataFormat format : {nc4, nchw}) {
        Mat mat(DEVICE_NAIVE, NCHW_FLOAT, dims);
        BlobConverter converter(MetalBlob(dims, i32, format));
        testing::internal::CaptureStderr();
        const Status status = converter.ConvertFromMat(mat, MatConvertParam(), queue_);
        testing::internal::GetCapturedStderr();
        // A parameter error, unlike the "func not found" refusals in the table above.
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "an int32 blob takes an NC_INT32 mat");
    }
}

// What the converter declares it gives to a host mat and fills from one (the
// questions the network asks of every output and input) is what it
// converts: blobs of every type in both layouts against every mat type, both
// ways.
TEST_F(MetalBlobConverterTest, DeclaresWhatItConvertsBothWays) {
    // Seven types in two layouts against seven mat types give 98 pairs, each checked in both
    // directions.
    const DataType types[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT8,  DATA_TYPE_INT32,
                              DATA_TYPE_BFP16, DATA_TYPE_INT64, static_cast<DataType>(6)};
    const MatType mats[] = {N8UC3, N8UC4, NGRAY, NCHW_FLOAT, NC_INT32, RESERVED_BFP16_TEST, RESERVED_FP16_TEST};
    const DimsVector dims = {1, 4, 2, 3};
    for (DataType type : types) {
        for (DataFormat format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
            Blob* blob = MetalBlob(dims, type, format);
            // Asked directly for its declarations, while the conversions below take the full path
            // through BlobConverter.
            MetalBlobConverterAcc acc(blob);
            for (MatType mat_type : mats) {
                DimsVector mat_dims = dims;
                if (mat_type == N8UC3 || mat_type == N8UC4) {
                    mat_dims[1] = mat_type == N8UC3 ? 3 : 4;
                }
                Mat mat(DEVICE_NAIVE, mat_type, mat_dims);
                // Many of these pairs are meant to be refused, so their log output is kept out of
                // the test's.
                testing::internal::CaptureStderr();
                const Status status = BlobConverter(blob).ConvertToMat(mat, MatConvertParam(), queue_);
                const Status from = BlobConverter(blob).ConvertFromMat(mat, MatConvertParam(), queue_);
                testing::internal::GetCapturedStderr();
                // Compares for equality, so a declaration that promises too much fails just like
                // one that promises too little.
                EXPECT_EQ(acc.ConvertsToMat(mat_type), status == KRN_OK)
                    << "type " << type << ", format " << format << ", mat " << mat_type << ": "
                    << status.description();
                EXPECT_EQ(acc.ConvertsFromMat(mat_type), from == KRN_OK)
                    << "type " << type << ", format " << format << ", from mat " << mat_type << ": "
                    << from.description();
            }
        }
    }
}

// Reads the parameter words bound at index 1, then the thread groups, for a blob 37 wide and 5
// high.
TEST_F(MetalBlobConverterTest, ImageRecordsCarryTheLanesAndTheImageGrid) {
    Blob* blob = MetalBlob({1, 3, 5, 37});
    Mat texture(DEVICE_METAL, N8UC4, {1, 4, 5, 37});
    BlobConverter converter(blob);
    const int32_t one = ConverterFloatWord(1.0f), zero = 0;

    mtl_standin::Dispatch d = OneDispatch([&] { return converter.ConvertFromMat(texture, MatConvertParam(), queue_); });
    EXPECT_EQ(d.kernel, "image_converter_texture_bgra8888_2_buffer_nc4hw4");
    // A BGRA8 texture is read as values from 0 to 1, so the default scale of 1 becomes 255 to
    // bring back byte values.
    const int32_t f255 = ConverterFloatWord(255.0f);
    // Words 0 to 3 are width, height, 37 x 5 = 185 and the channel count. Words 6 to 9 are the
    // scales, 10 to 13 the biases, and word 14 is the channel reversal.
    EXPECT_EQ(d.buffers.at(1).Words(), (std::vector<int32_t>{37, 5, 185, 3, 1, 1, f255, f255, f255, f255, zero, zero,
                                                              zero, zero, 0}));
    // Groups are 32 threads wide, so 37 columns round up to two groups, with one group for each of
    // the five rows.
    EXPECT_EQ(d.groups.width, 2u);
    EXPECT_EQ(d.groups.height, 5u);
    EXPECT_EQ(d.groups.depth, 1u);
    EXPECT_EQ(d.group_size.width, 32u);

    // Three scales leave the fourth lane at 1; none leaves all four at 1.
    MatConvertParam three;
    // The given scales are multiplied by 255, so 2 becomes 510, while the lane that was not given
    // stays at 1 and not 255. Biases pass through unchanged.
    three.scale = {2.0f, 3.0f, 4.0f};
    three.bias = {1.0f, 2.0f, 3.0f};
    three.reverse_channel = true;
    d = OneDispatch([&] { return converter.ConvertFromMat(texture, three, queue_); });
    std::vector<int32_t> words = d.buffers.at(1).Words();
    EXPECT_EQ(std::vector<float>({nimbo_test::MetalWordFloat(words[6]), nimbo_test::MetalWordFloat(words[7]),
                                  nimbo_test::MetalWordFloat(words[8]), nimbo_test::MetalWordFloat(words[9])}),
              (std::vector<float>{510.0f, 765.0f, 1020.0f, 1.0f}));
    EXPECT_EQ(std::vector<float>({nimbo_test::MetalWordFloat(words[10]), nimbo_test::MetalWordFloat(words[11]),
                                  nimbo_test::MetalWordFloat(words[12]), nimbo_test::MetalWordFloat(words[13])}),
              (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(words[14], 1);
    MatConvertParam none;
    // Empty vectors are accepted and differ from the defaults: the lanes are plain 1, without the
    // factor 255.
    none.scale.clear();
    none.bias.clear();
    d = OneDispatch([&] { return converter.ConvertFromMat(texture, none, queue_); });
    words = d.buffers.at(1).Words();
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 6, words.begin() + 14),
              (std::vector<int32_t>{one, one, one, one, zero, zero, zero, zero}));

    // Towards a texture the lanes are divided by 255.
    d = OneDispatch([&] { return converter.ConvertToMat(texture, MatConvertParam(), queue_); });
    EXPECT_EQ(d.kernel, "image_converter_buffer_nc4hw4_2_texture_bgra8888");
    // The bits of 1/255 as a float, which is the default scale of 1 after the division.
    EXPECT_EQ(d.buffers.at(1).Words()[6], 0x3B808081);
}

TEST_F(MetalBlobConverterTest, TensorGridsSpanPositionsOrSlices) {
    // Group counts are rounded up. In the first row 64 channels make 16 slices, and 16 / 8 gives 2
    // groups in height. In the second 4 x 5 = 20 positions over 8 threads give 3 groups in width,
    // with 2 slices in height. In the third 10 positions give 2. Depth is the batch size in the
    // packed rows.
    struct Case {
        DimsVector dims;
        DataFormat format;
        DataType type;
        MatType mat_type;
        MTLSize groups;
        MTLSize threads;
    };
    // t = 8: HW 1 with 16 slices spans the slices; HW 20 above 2 slices the
    // positions; an NCHW int32 blob spans its 6 channels.
    const Case cases[] = {
        {{2, 64, 1, 1}, DATA_FORMAT_NC4HW4, DATA_TYPE_HALF, NCHW_FLOAT, MTLSizeMake(1, 2, 2), MTLSizeMake(1, 8, 1)},
        {{3, 8, 4, 5}, DATA_FORMAT_NC4HW4, DATA_TYPE_HALF, NCHW_FLOAT, MTLSizeMake(3, 2, 3), MTLSizeMake(8, 1, 1)},
        {{1, 6, 2, 5}, DATA_FORMAT_NCHW, DATA_TYPE_INT32, NC_INT32, MTLSizeMake(2, 6, 1), MTLSizeMake(8, 1, 1)},
    };
    for (const Case& c : cases) {
        Blob* blob = MetalBlob(c.dims, c.type, c.format);
        Mat mat(DEVICE_NAIVE, c.mat_type, c.dims);
        BlobConverter converter(blob);
        // Both directions must use the same grid, since they cover the same elements.
        for (bool to_mat : {false, true}) {
            const mtl_standin::Dispatch d = OneDispatch(
                [&] {
                    return to_mat ? converter.ConvertToMat(mat, MatConvertParam(), queue_)
                                  : converter.ConvertFromMat(mat, MatConvertParam(), queue_);
                },
                8);
            EXPECT_EQ(d.groups.width, c.groups.width) << d.kernel;
            EXPECT_EQ(d.groups.height, c.groups.height) << d.kernel;
            EXPECT_EQ(d.groups.depth, c.groups.depth) << d.kernel;
            EXPECT_EQ(d.group_size.width, c.threads.width) << d.kernel;
            EXPECT_EQ(d.group_size.height, c.threads.height) << d.kernel;
        }
    }
}

// The commit counts separate the two calls: the synchronous one commits earlier work and then its
// own, the asynchronous one commits once.
TEST_F(MetalBlobConverterTest, SyncCallsCommitEarlierWorkFirstAndHostOutputIsAlwaysWaitedFor) {
    Blob* blob = MetalBlob({2, 3, 2, 3});
    std::vector<float> values = nimbo_test::RandomFloats(36, 3);
    FillMetalBlob(blob, values);
    // Two images of 2x3 pixels with 4 bytes each; the fill of 7 makes bytes that were never
    // written stand out.
    std::vector<uint8_t> pixels(2 * 4 * 6, 7);
    Mat image(DEVICE_NAIVE, N8UC4, {2, 4, 2, 3}, pixels.data());
    BlobConverter converter(blob);
    MatConvertParam param;
    // Values from -1.28 to 1.27 land between 0 and 255 with this scale and bias, so the cast to a
    // byte below keeps them.
    param.scale = {100.0f, 100.0f, 100.0f, 100.0f};
    param.bias = {128.0f, 128.0f, 128.0f, 128.0f};
    {
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(converter.ConvertToMat(image, param, queue_), KRN_OK);
        EXPECT_EQ(recorder.counts().commits, 2u);
        EXPECT_EQ(recorder.dispatches().at(0).kernel, "image_converter_buffer_nc4hw4_2_buffer_bgra");
    }
    // Wiped so that the check below cannot pass on the pixels left by the synchronous call.
    std::fill(pixels.begin(), pixels.end(), 7);
    {
        mtl_standin::ScopedRecorder recorder;
        // The pixels are compared afterwards with no further wait, so even this call must not
        // return before the host memory is filled.
        ASSERT_EQ(converter.ConvertToMatAsync(image, param, queue_), KRN_OK);
        EXPECT_EQ(recorder.counts().commits, 1u);
    }
    // Both images arrived, alpha opaque for a three-channel blob.
    const std::vector<float> half = MetalBlobValues(blob);
    for (int n = 0; n < 2; ++n) {
        for (int i = 0; i < 6; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Adding 0.5 before the floor rounds to nearest: 0.503 gives 178.3, then 178.8 and
                // so 178. The blob values are planar and the pixels interleaved; image 1, channel
                // 2, pixel 4 is value 34 and byte 42.
                const float want = std::floor(half[(n * 3 + c) * 6 + i] * 100.0f + 128.0f + 0.5f);
                EXPECT_EQ(pixels[(n * 6 + i) * 4 + c], static_cast<uint8_t>(want)) << n << " " << i << " " << c;
            }
            EXPECT_EQ(pixels[(n * 6 + i) * 4 + 3], 255);
        }
    }
}

// Most rows call the accelerated converter directly, which shows its own checks without those made
// by BlobConverter.
TEST_F(MetalBlobConverterTest, RefusalsComeWithTheirStatus) {
    Blob* blob = MetalBlob({1, 3, 4, 5});
    std::vector<float> floats(60);
    Mat tensor(DEVICE_NAIVE, NCHW_FLOAT, {1, 3, 4, 5}, floats.data());
    struct Case {
        const char* what;
        std::function<Status()> convert;
        int code;
        const char* message;
    };
    MetalBlobConverterAcc acc(blob);
    std::vector<uint8_t> bytes(4 * 20);
    Mat gray(DEVICE_NAIVE, NGRAY, {1, 1, 4, 5}, bytes.data());
    // This mat and the Metal BGR mat below carry plain host pointers, so they have to be turned
    // down by device and type before the data is treated as a GPU object.
    Mat opencl(DEVICE_OPENCL, NCHW_FLOAT, {1, 3, 4, 5}, floats.data());
    Mat metal_bgr(DEVICE_METAL, N8UC3, {1, 3, 4, 5}, bytes.data());
    // Four columns wide where the blob has five.
    Mat narrow(DEVICE_METAL, N8UC4, {1, 4, 4, 4});
    BlobDesc int8_desc = blob->GetBlobDesc();
    // Shares the handle of the good blob, so its class is the one thing wrong with it.
    BlobInt8 int8_blob(int8_desc, blob->GetHandle());
    MetalBlobConverterAcc int8_acc(&int8_blob);
    // Gives out a queue but never loads a library, which separates the missing library from the
    // missing queue.
    MetalContext without_library;
    void* bare_queue = nullptr;
    without_library.GetCommandQueue(&bare_queue);
    MatConvertParam short_scale;
    // Two scales for a blob of three channels. The same parameters give different codes and
    // messages depending on whether BlobConverter or the converter itself sees them first.
    short_scale.scale = {2.0f, 2.0f};
    short_scale.bias = {0.0f, 0.0f};
    const Case cases[] = {
        {"grey mat", [&] { return acc.ConvertFromMat(gray, MatConvertParam(), queue_); }, KRNERR_INST_ERR,
         "input_mat.GetDeviceType() or.GetMatType() is invalid"},
        {"device 0x1000", [&] { return acc.ConvertToMat(opencl, MatConvertParam(), queue_); }, KRNERR_INST_ERR,
         "input_mat.GetDeviceType() or.GetMatType() is invalid"},
        {"metal bgr", [&] { return acc.ConvertToMat(metal_bgr, MatConvertParam(), queue_); }, KRNERR_INST_ERR,
         "input_mat.GetDeviceType() or.GetMatType() is invalid"},
        {"no queue", [&] { return acc.ConvertToMat(tensor, MatConvertParam(), nullptr); }, KRNERR_COMMAND_QUEUE,
         "command queue is nil"},
        {"int8 blob", [&] { return int8_acc.ConvertToMat(tensor, MatConvertParam(), queue_); }, KRNERR_COMMAND_QUEUE,
         "input_blob is nil or not instance of Blob*"},
        {"int8 blob in", [&] { return int8_acc.ConvertFromMat(tensor, MatConvertParam(), queue_); },
         KRNERR_COMMAND_QUEUE, "output_blob is nil or not instance of Blob*"},
        {"no library", [&] { return acc.ConvertToMat(tensor, MatConvertParam(), bare_queue); }, KRNERR_INVALID_SIZE,
         "metal library is nil"},
        {"short scale", [&] { return acc.ConvertFromMat(tensor, short_scale, queue_); }, KRNERR_INVALID_SIZE,
         "invalid scale or bias shape!"},
        {"short scale, front check",
         [&] { return BlobConverter(blob).ConvertFromMat(tensor, short_scale, queue_); }, KRNERR_PARAM_ERR,
         "blob converter param is invalid!"},
        {"narrow texture out", [&] { return acc.ConvertToMat(narrow, MatConvertParam(), queue_); },
         KRNERR_COMMAND_QUEUE, "output mat's texture is invalid, wrong size or pixel format"},
        {"narrow texture in", [&] { return acc.ConvertFromMat(narrow, MatConvertParam(), queue_); },
         KRNERR_COMMAND_QUEUE, "input mat's texture is invalid, wrong size or pixel format"},
    };
    // The table's functions hold references to the locals above, so those must stay in scope
    // through this loop.
    for (const Case& c : cases) {
        mtl_standin::ScopedRecorder recorder;
        testing::internal::CaptureStderr();
        const Status status = c.convert();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
        // Every refusal must come before a kernel is dispatched.
        EXPECT_TRUE(recorder.dispatches().empty()) << c.what;
    }
}

// The dims call for 60 floats, or 240 bytes, but the buffer has 16.
TEST_F(MetalBlobConverterTest, AMetalMatBufferShorterThanItsDimsIsRefusedBeforeEncoding) {
    Blob* blob = MetalBlob({1, 3, 4, 5});
    std::shared_ptr<MTLBuffer> small = MTLCreateSystemDefaultDevice()->newBufferWithLength(16, 0);
    // Takes an extra reference so that the mat can carry the buffer as a raw pointer. It must be
    // matched by the release at the end of the test; the checks between them do not end the test
    // early, so that release is reached.
    void* raw = mtl_standin::BridgingRetain(small);
    Mat short_mat(DEVICE_METAL, NCHW_FLOAT, {1, 3, 4, 5}, raw);
    BlobConverter converter(blob);
    for (bool to_mat : {false, true}) {
        mtl_standin::ScopedRecorder recorder;
        testing::internal::CaptureStderr();
        const Status status = to_mat ? converter.ConvertToMat(short_mat, MatConvertParam(), queue_)
                                     : converter.ConvertFromMat(short_mat, MatConvertParam(), queue_);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "mat size does not match the blob");
        // Stricter than counting dispatches: not even an encoder may have been opened.
        EXPECT_EQ(recorder.counts().encoders, 0u);
    }
    mtl_standin::BridgingRelease(raw);
}

// The blobs hold halves while the mats hold floats, so values are compared within the half
// precision bound.
TEST_F(MetalBlobConverterTest, TensorsRoundTripThroughBothLayoutsAndNewScalesApply) {
    const DimsVector dims = {2, 5, 3, 7};
    const std::vector<float> values = nimbo_test::RandomFloats(210, 11, -4.0f, 4.0f);
    // A separate copy serves as mat memory, so the reference values stay untouched.
    std::vector<float> source = values;
    Mat in(DEVICE_NAIVE, NCHW_FLOAT, dims, source.data());
    for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
        Blob* blob = MetalBlob(dims, DATA_TYPE_HALF, format);
        BlobConverter converter(blob);
        MatConvertParam twice;
        // One scale and one bias for each of the five channels.
        twice.scale.assign(5, 2.0f);
        twice.bias.assign(5, 1.0f);
        ASSERT_EQ(converter.ConvertFromMat(in, twice, queue_), KRN_OK);
        std::vector<float> scaled(values.size());
        // The scale is applied before the bias, so 2 becomes 5.
        for (size_t i = 0; i < values.size(); ++i) scaled[i] = values[i] * 2.0f + 1.0f;
        ExpectNearHalf(MetalBlobValues(blob), scaled, "scaled in");

        // The second call's scales are the ones applied.
        MatConvertParam thrice = twice;
        // Uses the same converter object with another scale and the same bias, so parameters kept
        // from the first call would show.
        thrice.scale.assign(5, 3.0f);
        ASSERT_EQ(converter.ConvertFromMat(in, thrice, queue_), KRN_OK);
        for (size_t i = 0; i < values.size(); ++i) scaled[i] = values[i] * 3.0f + 1.0f;
        ExpectNearHalf(MetalBlobValues(blob), scaled, "new scales");

        std::vector<float> back(values.size());
        Mat out(DEVICE_NAIVE, NCHW_FLOAT, dims, back.data());
        MatConvertParam undo;
        // Undoes y = 3x + 1 with the same order of scale, then bias: 2 was stored as 7, and 7/3 -
        // 1/3 is 2 again.
        undo.scale.assign(5, 1.0f / 3.0f);
        undo.bias.assign(5, -1.0f / 3.0f);
        ASSERT_EQ(converter.ConvertToMat(out, undo, queue_), KRN_OK);
        ExpectNearHalf(back, values, "round trip");
    }
    // Padding lanes of the last quad are written zero.
    Blob* packed = MetalBlob(dims);
    std::shared_ptr<MTLBuffer> buffer = mtl_standin::Bridge<MTLBuffer>(packed->GetHandle().base);
    // Filled with ones first, so a padding lane the kernel skipped would read 0xffff and not 0.
    std::memset(buffer->contents(), 0xff, buffer->length());
    ASSERT_EQ(BlobConverter(packed).ConvertFromMat(in, MatConvertParam(), queue_), KRN_OK);
    const auto* halves = static_cast<const uint16_t*>(buffer->contents());
    for (int n = 0; n < 2; ++n) {
        for (int i = 0; i < 21; ++i) {
            for (int lane = 1; lane < 4; ++lane) {
                // Five channels take two slices per image, and the second has just lane 0 in use.
                // The index counts slices of 21 positions with four lanes: image 1, position 20,
                // lane 3 is element 335, the last of 336.
                EXPECT_EQ(halves[((n * 2 + 1) * 21 + i) * 4 + lane], 0) << n << " " << i << " " << lane;
            }
        }
    }
}

TEST_F(MetalBlobConverterTest, IntegersMoveExactlyAndHalfMatsKeepTheirBits) {
    const DimsVector dims = {1, 6, 2, 3};
    std::vector<int32_t> ints(36);
    // Runs from -17000000 to 18000105. Floats above 2^24 cannot hold odd integers, so a detour
    // through float would change the last value.
    for (size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<int32_t>(i * 1000003) - 17000000;
    for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
        Blob* blob = MetalBlob(dims, DATA_TYPE_INT32, format);
        BlobConverter converter(blob);
        Mat in(DEVICE_NAIVE, NC_INT32, dims, ints.data());
        ASSERT_EQ(converter.ConvertFromMat(in, MatConvertParam(), queue_), KRN_OK);
        std::vector<int32_t> back(36);
        // This mat owns a Metal buffer, so the result is read from the buffer's contents and not
        // from host memory.
        Mat out(DEVICE_METAL, NC_INT32, dims);
        ASSERT_EQ(converter.ConvertToMat(out, MatConvertParam(), queue_), KRN_OK);
        // Can be read at once because the synchronous conversion has finished.
        std::memcpy(back.data(), mtl_standin::Bridge<MTLBuffer>(out.GetData())->contents(), 36 * 4);
        EXPECT_EQ(back, ints) << format;
        // To floats through the one kernel that serves both layouts.
        std::vector<float> floats(36);
        Mat as_float(DEVICE_NAIVE, NCHW_FLOAT, dims, floats.data());
        ASSERT_EQ(converter.ConvertToMat(as_float, MatConvertParam(), queue_), KRN_OK);
        // Large integers may round on the way to float, so the expected value goes through the
        // same cast.
        for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(floats[i], static_cast<float>(ints[i])) << format << i;
    }
    std::vector<uint16_t> halves(36);
    // Bit patterns from 1.0 up to about 2.53. They are ordinary finite halves, so equal bits can
    // be required after the round trip.
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<uint16_t>(0x3c00 + i * 37);
    for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
        Blob* blob = MetalBlob(dims, DATA_TYPE_HALF, format);
        BlobConverter converter(blob);
        Mat in(DEVICE_ARM, RESERVED_BFP16_TEST, dims, halves.data());
        ASSERT_EQ(converter.ConvertFromMat(in, MatConvertParam(), queue_), KRN_OK);
        std::vector<uint16_t> back(36);
        Mat out(DEVICE_ARM, RESERVED_BFP16_TEST, dims, back.data());
        ASSERT_EQ(converter.ConvertToMat(out, MatConvertParam(), queue_), KRN_OK);
        EXPECT_EQ(back, halves) << format;
    }
}

// The CPU converter supplies the reference, and host images, textures and three-byte pixels are
// each held against it.
TEST_F(MetalBlobConverterTest, ImagesEqualTheCpuConverterWithinHalfPrecision) {
    // Two images, reversed, scale 1/128, bias -1.
    const DimsVector dims = {2, 3, 5, 7};
    std::vector<uint8_t> bgra = nimbo_test::RandomBytes(2 * 35 * 4, 5);
    MatConvertParam param;
    // Maps bytes into the range from -1 to just below 1; 200 becomes 0.5625.
    param.scale.assign(4, 1.0f / 128.0f);
    param.bias.assign(4, -1.0f);
    param.reverse_channel = true;
    Blob* cpu_blob = host_.Make(dims);
    // The converter is chosen by the blob's device type, so this makes the reference come from the
    // CPU path, which is given no queue.
    cpu_blob->GetBlobDesc().device_type = DEVICE_NAIVE;
    Mat host_image(DEVICE_NAIVE, N8UC4, {2, 4, 5, 7}, bgra.data());
    ASSERT_EQ(BlobConverter(cpu_blob).ConvertFromMat(host_image, param, nullptr), KRN_OK);
    const std::vector<float> want = nimbo_test::BlobFactory::Values(cpu_blob);

    Blob* from_host = MetalBlob(dims);
    ASSERT_EQ(BlobConverter(from_host).ConvertFromMat(host_image, param, queue_), KRN_OK);
    ExpectNearHalf(MetalBlobValues(from_host), want, "host image");

    // The same images stacked in one Metal texture.
    Mat texture(DEVICE_METAL, N8UC4, {1, 4, 10, 7});
    // Rows of the second image follow those of the first: two images of 5 rows fill the 10 rows,
    // and 280 bytes in all.
    FillTexture(texture, bgra);
    // Describes the same texture as a batch of two images, five rows high each.
    Mat stacked(DEVICE_METAL, N8UC4, {2, 4, 5, 7}, texture.GetData());
    Blob* from_texture = MetalBlob(dims);
    ASSERT_EQ(BlobConverter(from_texture).ConvertFromMat(stacked, param, queue_), KRN_OK);
    ExpectNearHalf(MetalBlobValues(from_texture), want, "texture");

    // And back: the inverse parameters give the bytes again, alpha 255.
    MatConvertParam undo;
    // Inverts the parameters above: 0.5625 x 128 + 128 is 200. Steps of 1/128 in this range are
    // exact in half precision, so the bytes can be compared without a tolerance. Reversing once
    // more restores the channel order.
    undo.scale.assign(4, 128.0f);
    undo.bias.assign(4, 128.0f);
    undo.reverse_channel = true;
    std::vector<uint8_t> expected = bgra;
    // The blob has three channels and so cannot carry the random alpha bytes; they come back as
    // 255.
    for (size_t p = 3; p < expected.size(); p += 4) expected[p] = 255;
    std::vector<uint8_t> out(bgra.size());
    Mat host_out(DEVICE_NAIVE, N8UC4, {2, 4, 5, 7}, out.data());
    ASSERT_EQ(BlobConverter(from_host).ConvertToMat(host_out, undo, queue_), KRN_OK);
    EXPECT_EQ(out, expected);
    Mat texture_out(DEVICE_METAL, N8UC4, {1, 4, 10, 7});
    // Written through the batch view but read back through the single tall mat, which shares the
    // texture.
    Mat stacked_out(DEVICE_METAL, N8UC4, {2, 4, 5, 7}, texture_out.GetData());
    ASSERT_EQ(BlobConverter(from_host).ConvertToMat(stacked_out, undo, queue_), KRN_OK);
    EXPECT_EQ(TextureBytes(texture_out), expected);

    // Three-byte pixels both ways.
    std::vector<uint8_t> bgr = nimbo_test::RandomBytes(2 * 35 * 3, 6);
    Mat bgr_in(DEVICE_ARM, N8UC3, {2, 3, 5, 7}, bgr.data());
    Blob* from_bgr = MetalBlob(dims);
    ASSERT_EQ(BlobConverter(from_bgr).ConvertFromMat(bgr_in, param, queue_), KRN_OK);
    // Overwrites the CPU blob with the reference for the new pixels, so the earlier one survives
    // just in the copied values.
    ASSERT_EQ(BlobConverter(cpu_blob).ConvertFromMat(bgr_in, param, nullptr), KRN_OK);
    ExpectNearHalf(MetalBlobValues(from_bgr), nimbo_test::BlobFactory::Values(cpu_blob), "bgr");
    std::vector<uint8_t> bgr_out(bgr.size());
    Mat bgr_back(DEVICE_ARM, N8UC3, {2, 3, 5, 7}, bgr_out.data());
    ASSERT_EQ(BlobConverter(from_bgr).ConvertToMat(bgr_back, undo, queue_), KRN_OK);
    EXPECT_EQ(bgr_out, bgr);

    // An NCHW float blob to and from a texture.
    Blob* plain = MetalBlob({1, 4, 5, 7}, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW);
    Mat one(DEVICE_METAL, N8UC4, {1, 4, 5, 7});
    // The first image alone: 5 x 7 pixels of 4 bytes are 140.
    FillTexture(one, std::vector<uint8_t>(bgra.begin(), bgra.begin() + 140));
    ASSERT_EQ(BlobConverter(plain).ConvertFromMat(one, MatConvertParam(), queue_), KRN_OK);
    Mat one_out(DEVICE_METAL, N8UC4, {1, 4, 5, 7});
    ASSERT_EQ(BlobConverter(plain).ConvertToMat(one_out, MatConvertParam(), queue_), KRN_OK);
    // Four channels carry alpha through the blob, so here the original bytes are expected, not
    // 255.
    EXPECT_EQ(TextureBytes(one_out), std::vector<uint8_t>(bgra.begin(), bgra.begin() + 140));
}

// The mat matches the blob's dims, so the checks made before encoding pass and the fault appears
// when the GPU work runs.
TEST_F(MetalBlobConverterTest, FailedGpuWorkIsReportedAndNothingIsCopied) {
    // A blob whose buffer holds fewer elements than its dims: the kernel
    // refuses to read past it.
    std::shared_ptr<MTLBuffer> small = MTLCreateSystemDefaultDevice()->newBufferWithLength(8, 32);
    // The retained pointer is what the blob's handle carries, so it must be released after the
    // last use of the blob.
    void* raw = mtl_standin::BridgingRetain(small);
    BlobDesc desc;
    desc.device_type = DEVICE_METAL;
    desc.data_type = DATA_TYPE_HALF;
    desc.data_format = DATA_FORMAT_NC4HW4;
    // In packed form this needs 4 x 20 halves, or 160 bytes, while the buffer has 8.
    desc.dims = {1, 3, 4, 5};
    BlobHandle handle;
    handle.base = raw;
    Blob blob(desc, handle);
    // A value the conversion would not leave behind, so any copy into the host memory would be
    // seen.
    std::vector<float> out(60, 42.0f);
    Mat mat(DEVICE_NAIVE, NCHW_FLOAT, {1, 3, 4, 5}, out.data());
    testing::internal::CaptureStderr();
    const Status status = BlobConverter(&blob).ConvertToMat(mat, MatConvertParam(), queue_);
    testing::internal::GetCapturedStderr();
    // The failure of the command buffer must be passed on, and the copy to host memory skipped.
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    EXPECT_EQ(status.message(), "metal command buffer failed");
    EXPECT_EQ(out, std::vector<float>(60, 42.0f));
    mtl_standin::BridgingRelease(raw);

    // A blob without elements converts nothing.
    Blob* empty = MetalBlob({1, 0, 4, 5});
    // The recorder starts after the failed conversion, so that one's work is not counted here.
    mtl_standin::ScopedRecorder recorder;
    // The mat still describes 60 floats, which do not fit a blob with no channels; success shows
    // that the empty blob is accepted in spite of that mismatch.
    EXPECT_EQ(BlobConverter(empty).ConvertFromMat(mat, MatConvertParam(), queue_), KRN_OK);
    EXPECT_TRUE(recorder.dispatches().empty());
}

}  // namespace
}  // namespace krni
