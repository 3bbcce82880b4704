/*
 * Fills ARM blobs from mats and reads them back, comparing the results with values worked out by
 * hand, with a second conversion path or with OpenCV. Most tests build an ArmBlob over zeroed
 * memory, wrap a caller's buffer as a mat and go through the general BlobConverter; those about
 * null data and declared support call ArmBlobConverterAcc directly. Buffers are often preset to a
 * marker value, so that a byte wrongly written or wrongly skipped shows. Refusals are checked by
 * status or exact message, and stderr is captured where a refusal also logs.
 */
#include "krn/device/arm/arm_blob_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/core/blob_int8.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_data.h"

#ifdef NIMBO_HAVE_OPENCV_DNN
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace krni {
namespace {

using Bytes = std::vector<uint8_t>;

// An ARM blob over owned, zeroed memory; int8 blobs carry their scales.
class ArmBlob {
public:
    // An int8 blob holds scales unless `plain` (a comparison's truths).
    ArmBlob(DimsVector dims, DataType type, DataFormat format, const std::vector<float>& scales = {},
            bool plain = false) {
        BlobDesc desc;
        desc.device_type = DEVICE_ARM;
        desc.data_type = type;
        desc.data_format = format;
        desc.dims = dims;
        if (type == DATA_TYPE_INT8 && !plain) {
            auto blob = std::make_unique<BlobInt8>(desc, BlobHandle());
            // The buffer length is in bytes, four for each float: three scales make 12.
            resource_.scale_handle = RawBuffer(static_cast<int>(scales.size() * 4),
                                               reinterpret_cast<char*>(const_cast<float*>(scales.data())));
            // The blob is handed the address of a member, so an ArmBlob has to stay where it was
            // constructed while its blob is in use.
            blob->SetIntResource(&resource_);
            blob_ = std::move(blob);
        } else {
            blob_ = std::make_unique<Blob>(desc, BlobHandle());
        }
        // The size depends on the blob's type, format and dims, so the blob is made first and its
        // handle attached afterwards. The zero fill matters: tests that expect a refused
        // conversion to write nothing compare against these zeros.
        memory_.assign(nimbo_test::ArmBlobBytes(blob_.get()) + 16, 0);
        BlobHandle handle;
        handle.base = memory_.data();
        blob_->SetHandle(handle);
    }
    Blob* get() { return blob_.get(); }
    template <typename T>
    T* data() {
        return BlobData<T>(blob_.get());
    }
    Status FromMat(Mat& mat, const MatConvertParam& param = MatConvertParam()) {
        // Goes through the general converter, which picks the implementation for the blob.
        // Refusals expected below with the ArmBlobConverterAcc prefix show that the call reaches
        // the ARM one. The null argument is the command queue.
        return BlobConverter(blob_.get()).ConvertFromMat(mat, param, nullptr);
    }
    Status ToMat(Mat& mat, const MatConvertParam& param = MatConvertParam()) {
        return BlobConverter(blob_.get()).ConvertToMat(mat, param, nullptr);
    }

private:
    // Declared before blob_, so it is destroyed after the blob that was given its address.
    IntScaleResource resource_;
    std::unique_ptr<Blob> blob_;
    // The blob's handle points into this vector; resizing it after construction would leave the
    // handle dangling.
    std::vector<char> memory_;
};

// The mat works on the caller's memory, which must outlive it and be large enough for the dims,
// given in N, C, H, W order even for interleaved frames. A null pointer is accepted here and used
// to test refusals.
Mat Wrap(void* data, MatType type, DimsVector dims) {
    return Mat(DEVICE_ARM, type, std::move(dims), data);
}

// Scale and bias are indexed by blob channel, not by the frame's byte order: with reversal, entry
// 0 applies to the frame's third byte.
MatConvertParam Param(std::vector<float> scale, std::vector<float> bias, bool reverse = false) {
    MatConvertParam param;
    param.scale = std::move(scale);
    param.bias = std::move(bias);
    param.reverse_channel = reverse;
    return param;
}

TEST(ArmBlobConverterTest, RoutinesAreKeyedByMatTypeDataTypeAndDirection) {
    // The key joins the numbers of mat type, data type and direction, 0 being into the blob and 1
    // out of it.
    EXPECT_EQ(GetUniqueBlobConvertKey(N8UC4, DATA_TYPE_FLOAT, MAT_TO_BLOB), "1_0_0");
    EXPECT_EQ(GetUniqueBlobConvertKey(NCHW_FLOAT, DATA_TYPE_FLOAT, BLOB_TO_MAT), "32_0_1");
    // Pins the size of the routine table, so registering or dropping a routine means changing this
    // number.
    EXPECT_EQ(GetBlobConvertFuncMap().size(), 34u);
    ArmBlob blob({1, 1, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    // Grey and NV12 frames go one way: later tests fill blobs from them, but a blob cannot be
    // written out as either.
    for (MatType type : {NGRAY, NNV12}) {
        Bytes out(16);
        Mat mat = Wrap(out.data(), type, {1, 1, 2, 2});
        testing::internal::CaptureStderr();
        Status status = blob.ToMat(mat);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "ArmBlobConverterAcc::GetBlobConvertFunc, convert type not support yet");
    }
}

TEST(ArmBlobConverterTest, FramesIntoFloatBlobsWithScaleBiasAndReversal) {
    Bytes frame = {10, 20, 30, 200, 1, 2, 3, 250};
    Mat mat = Wrap(frame.data(), N8UC4, {1, 4, 1, 2});
    const MatConvertParam param = Param({1, 2, 3, 4}, {0.5f, 0.25f, 0.125f, 1}, true);
    ArmBlob three({1, 3, 1, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(three.FromMat(mat, param), KRN_OK);
    const float* l = three.data<float>();
    // The swap comes before the scaling. The first pixel, 10 20 30, gives 30 x 1 + 0.5, 20 x 2 +
    // 0.25 and 10 x 3 + 0.125. Its fourth byte, 200, is dropped because the blob has three
    // channels, and the padding lane is 0.
    EXPECT_EQ(std::vector<float>(l, l + 8), (std::vector<float>{30.5f, 40.25f, 30.125f, 0, 3.5f, 4.25f, 3.125f, 0}));
    ArmBlob four({1, 4, 1, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(four.FromMat(mat, param), KRN_OK);
    // Reversal swaps the first and third channels and leaves the fourth in place: 200 x 4 + 1 =
    // 801.
    EXPECT_EQ(four.data<float>()[3], 801.0f);

    // Grey fills lane 0 only.
    Bytes grey = {5, 6};
    Mat g = Wrap(grey.data(), NGRAY, {1, 1, 1, 2});
    ArmBlob one({1, 1, 1, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    // A stale value in a padding lane, to prove that the conversion clears it instead of skipping
    // it.
    one.data<float>()[1] = 9.0f;
    ASSERT_EQ(one.FromMat(g, Param({2, 1, 1, 1}, {1, 0, 0, 0})), KRN_OK);
    EXPECT_EQ(std::vector<float>(one.data<float>(), one.data<float>() + 8),
              (std::vector<float>{11, 0, 0, 0, 13, 0, 0, 0}));
}

// The bfloat16 blobs of low precision take every frame a float blob takes,
// each lane the float one narrowed, and give 8-bit frames back.
TEST(ArmBlobConverterTest, FramesIntoAndOutOfBfloat16Blobs) {
    // Twelve bytes cover the largest case here, two N8UC4 pixels at 8 bytes; a 2 x 2 NV12 or NV21
    // frame takes 4 luma and 2 chroma bytes.
    Bytes frame = {10, 20, 30, 200, 1, 2, 3, 250, 7, 8, 9, 10};
    const MatConvertParam param = Param({1.1f, 2, 3, 4}, {0.5f, 0.25f, 0.125f, 1}, true);
    struct Case {
        MatType type;
        DimsVector dims;
    };
    for (const Case& c : {Case{N8UC4, {1, 3, 1, 2}}, Case{N8UC3, {1, 3, 1, 2}}, Case{NGRAY, {1, 1, 1, 2}},
                          Case{NNV12, {1, 3, 2, 2}}, Case{NNV21, {1, 3, 2, 2}}}) {
        SCOPED_TRACE(c.type);
        Mat mat = Wrap(frame.data(), c.type, c.dims);
        ArmBlob wide(c.dims, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
        ArmBlob narrow(c.dims, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4);
        ASSERT_EQ(wide.FromMat(mat, param), KRN_OK);
        ASSERT_EQ(narrow.FromMat(mat, param), KRN_OK);
        // Four lanes a pixel, padding included. This spans the whole blob because no case has more
        // than four channels, which would need a second slice.
        const size_t lanes = 4 * static_cast<size_t>(c.dims[2] * c.dims[3]);
        for (size_t i = 0; i < lanes; ++i) {
            EXPECT_EQ(static_cast<float>(narrow.data<bfp16_struct>()[i]), bfp16_struct(wide.data<float>()[i])) << i;
        }
    }

    ArmBlob four({1, 4, 1, 2}, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4);
    // Values that bfloat16 holds exactly with its 8 significant bits. 254 stands where the float
    // test below has 254.5, which needs 9 bits and would be changed before the conversion began.
    const float lanes[8] = {-0.5f, 254, 300, 9, 1.5f, 2, 3, 4};
    std::copy(lanes, lanes + 8, four.data<bfp16_struct>());
    Bytes out(8, 77);
    Mat mat = Wrap(out.data(), N8UC4, {1, 4, 1, 2});
    ASSERT_EQ(four.ToMat(mat, Param({1, 1, 1, 1}, {0, 0, 0, 0}, true)), KRN_OK);
    // Reversed on the way out: 300 saturates to 255 and comes first, -0.5 clamps to 0 and comes
    // third, and lane 3 stays last. In the second pixel 1.5 rounds to 2.
    EXPECT_EQ(out, (Bytes{255, 254, 0, 9, 3, 2, 2, 4}));
}

TEST(ArmBlobConverterTest, NV12IsConvertedToBGRFirst) {
    // A 4 x 4 frame has 16 luma bytes and 8 interleaved chroma bytes, 24 in all.
    Bytes nv(4 * 4 * 3 / 2);
    for (size_t i = 0; i < nv.size(); ++i) {
        // The cast wraps modulo 256, so the bytes vary without order: index 7 gives 259, stored as
        // 3.
        nv[i] = static_cast<uint8_t>(i * 37);
    }
    Bytes bgr(4 * 4 * 3);
    NV12ToBGR(nv.data(), bgr.data(), 4, 4);
    const MatConvertParam param = Param({0.5f, 1, 2, 1}, {1, 2, 3, 0}, true);
    ArmBlob from_nv({1, 3, 4, 4}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    ArmBlob from_bgr({1, 3, 4, 4}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    Mat nv_mat = Wrap(nv.data(), NNV12, {1, 3, 4, 4});
    Mat bgr_mat = Wrap(bgr.data(), N8UC3, {1, 3, 4, 4});
    ASSERT_EQ(from_nv.FromMat(nv_mat, param), KRN_OK);
    ASSERT_EQ(from_bgr.FromMat(bgr_mat, param), KRN_OK);
    // Bit equality over 16 pixels of four lanes, padding included. It can be exact because both
    // paths should run the same arithmetic on the same BGR bytes.
    EXPECT_EQ(0, std::memcmp(from_nv.data<float>(), from_bgr.data<float>(), 16 * 4 * sizeof(float)));
}

TEST(ArmBlobConverterTest, Int8QuantisationRoundsHalfAwayAndSaturates) {
    // Planar order, two values a channel: 2.5 and -2.5, then 127.4 and -200, then 1 and 7.
    std::vector<float> values = {2.5f, -2.5f, 127.4f, -200.0f, 1.0f, 7.0f};
    Mat mat = Wrap(values.data(), NCHW_FLOAT, {1, 3, 1, 2});
    // Scales 1, 1 and 0: the last channel quantises to 0; the bias reaches every channel.
    ArmBlob blob({1, 3, 1, 2}, DATA_TYPE_INT8, DATA_FORMAT_NHWC4, {1, 1, 0});
    ASSERT_EQ(blob.FromMat(mat), KRN_OK);
    const int8_t* q = blob.data<int8_t>();
    // The blob interleaves channels, so the first four bytes are the first pixel: 2.5 rounds to 3,
    // 127.4 to 127, the zero scale gives 0 and the last byte is padding. In the second pixel -2.5
    // rounds to -3 and -200 saturates at -128.
    EXPECT_EQ(std::vector<int>(q, q + 8), (std::vector<int>{3, 127, 0, 0, -3, -128, 0, 0}));
    // The bias is added before rounding. The second value tells: -2.5 + 0.5 gives -2, where it was
    // -3 without bias, while the first is 3 either way. q still points at the same memory, now
    // overwritten.
    ASSERT_EQ(blob.FromMat(mat, Param({1, 1, 1}, {0.5f, 0, 0})), KRN_OK);
    EXPECT_EQ(q[0], 3);   // 3.0
    EXPECT_EQ(q[4], -2);  // -2.0
    // An 8-bit frame into an int8 blob uses the same merged tables.
    Bytes frame = {4, 5, 6};
    Mat f = Wrap(frame.data(), N8UC3, {1, 3, 1, 1});
    // A single scale serves all three channels. Quantising divides by it: 4 / 0.5 = 8, 5 / 0.5 =
    // 10, 6 / 0.5 = 12.
    ArmBlob small({1, 3, 1, 1}, DATA_TYPE_INT8, DATA_FORMAT_NHWC4, {0.5f});
    ASSERT_EQ(small.FromMat(f), KRN_OK);
    EXPECT_EQ(std::vector<int>(small.data<int8_t>(), small.data<int8_t>() + 4), (std::vector<int>{8, 10, 12, 0}));
}

TEST(ArmBlobConverterTest, ImageRoutinesRefuseWhatTheyWouldOverrun) {
    Bytes frame(4 * 4, 1);
    Mat mat = Wrap(frame.data(), N8UC4, {1, 4, 2, 2});
    // Five channels need a second slice of four lanes, which a four-channel frame cannot fill.
    ArmBlob wide({1, 5, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    EXPECT_EQ(wide.FromMat(mat).message(), "blob converter param is invalid!");
    ArmBlob four({1, 4, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    // Three scales and biases for a four-channel blob: the fourth channel would have no entry to
    // read.
    EXPECT_EQ(four.FromMat(mat, Param({1, 1, 1}, {0, 0, 0})).message(), "blob converter param is invalid!");
    for (int i = 0; i < 16; ++i) {
        // The frame is all ones, so a conversion that began before the refusal would leave
        // non-zero lanes.
        ASSERT_EQ(four.data<float>()[i], 0.0f);
    }
}

TEST(ArmBlobConverterTest, BlobsIntoEightBitFrames) {
    ArmBlob three({1, 3, 1, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    // Lane 3 holds 9 and 4 although the blob has three channels. These must not reach the frame,
    // whose fourth bytes keep their 77.
    const float lanes[8] = {-0.5f, 254.5f, 300.0f, 9.0f, 1.5f, 2.0f, 3.0f, 4.0f};
    std::memcpy(three.data<float>(), lanes, sizeof(lanes));
    Bytes out(8, 77);
    Mat mat = Wrap(out.data(), N8UC4, {1, 4, 1, 2});
    ASSERT_EQ(three.ToMat(mat), KRN_OK);
    // Halves round away from zero and results clamp to a byte: 254.5 gives 255, 300 gives 255, 1.5
    // gives 2 and -0.5 ends at 0.
    EXPECT_EQ(out, (Bytes{0, 255, 255, 77, 2, 2, 3, 77}));
    ArmBlob four({1, 4, 1, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    std::memcpy(four.data<float>(), lanes, sizeof(lanes));
    ASSERT_EQ(four.ToMat(mat, Param({1, 1, 1, 1}, {0, 0, 0, 0}, true)), KRN_OK);
    // With four channels lane 3 is written too, replacing the 77s, and the first and third bytes
    // are swapped against the previous result.
    EXPECT_EQ(out, (Bytes{255, 255, 0, 9, 3, 2, 2, 4}));
}

TEST(ArmBlobConverterTest, TensorsRoundTrip) {
    // An NCHW float blob goes through a packed temporary both ways.
    std::vector<float> values(24), back(24, 0.0f);
    for (size_t i = 0; i < values.size(); ++i) {
        // Multiples of a quarter from -2 to 3.75 are exact in float, so the round trips can be
        // compared for equality.
        values[i] = 0.25f * i - 2.0f;
    }
    // Two batches of three channels: packing pads each batch to four lanes, and the padding must
    // be gone again in the planar result.
    ArmBlob plain({2, 3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW);
    Mat in = Wrap(values.data(), NCHW_FLOAT, {2, 3, 2, 2});
    Mat out = Wrap(back.data(), NCHW_FLOAT, {2, 3, 2, 2});
    ASSERT_EQ(plain.FromMat(in), KRN_OK);
    EXPECT_EQ(std::vector<float>(plain.data<float>(), plain.data<float>() + 24), values);
    ASSERT_EQ(plain.ToMat(out), KRN_OK);
    EXPECT_EQ(back, values);

    // Packed, with scale and bias out of the blob; the blob keeps its values.
    ArmBlob packed({1, 8, 1, 1}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    Mat eight = Wrap(values.data(), NCHW_FLOAT, {1, 8, 1, 1});
    ASSERT_EQ(packed.FromMat(eight), KRN_OK);
    std::vector<float> scaled(8);
    Mat scaled_mat = Wrap(scaled.data(), NCHW_FLOAT, {1, 8, 1, 1});
    ASSERT_EQ(packed.ToMat(scaled_mat, Param(std::vector<float>(8, 2.0f), std::vector<float>(8, 1.0f))), KRN_OK);
    for (int i = 0; i < 8; ++i) {
        // With one pixel a channel, packed and planar order coincide, so the same index serves
        // both. The first value, -2, comes out as -2 x 2 + 1 = -3.
        EXPECT_EQ(scaled[i], values[i] * 2 + 1);
        EXPECT_EQ(packed.data<float>()[i], values[i]);
    }

    // int8 out of the blob: q x s x scale + bias.
    ArmBlob q({1, 2, 1, 1}, DATA_TYPE_INT8, DATA_FORMAT_NHWC4, {0.5f, 0.25f});
    q.data<int8_t>()[0] = -128;
    q.data<int8_t>()[1] = 8;
    std::vector<float> deq(2);
    Mat deq_mat = Wrap(deq.data(), NCHW_FLOAT, {1, 2, 1, 1});
    ASSERT_EQ(q.ToMat(deq_mat, Param({1, 2}, {0, 1})), KRN_OK);
    // -128 x 0.5 x 1 + 0 = -64 and 8 x 0.25 x 2 + 1 = 5. The lowest int8 value is dequantised as
    // it is, not clamped to -127.
    EXPECT_EQ(deq, (std::vector<float>{-64.0f, 5.0f}));

    // A plain int32 blob (an arg max output) reaches an NCHW_FLOAT mat as
    // floats with the per-channel scale and bias, and NC_INT32 as it is.
    ArmBlob index({1, 2, 3, 1}, DATA_TYPE_INT32, DATA_FORMAT_NCHW);
    const int32_t indices[6] = {3, 0, -2, 7, 1, 5};
    std::memcpy(index.data<int32_t>(), indices, sizeof(indices));
    std::vector<float> as_float(6, -1.0f);
    Mat float_mat = Wrap(as_float.data(), NCHW_FLOAT, {1, 2, 3, 1});
    ASSERT_EQ(index.ToMat(float_mat), KRN_OK);
    EXPECT_EQ(as_float, (std::vector<float>{3, 0, -2, 7, 1, 5}));
    ASSERT_EQ(index.ToMat(float_mat, Param({1, 2}, {0.5f, -1})), KRN_OK);
    // Three values a channel: the first channel only gains 0.5, the second is doubled less 1, so 7
    // gives 13 and 5 gives 9.
    EXPECT_EQ(as_float, (std::vector<float>{3.5f, 0.5f, -1.5f, 13, 1, 9}));
    std::vector<int32_t> as_int(6, -1);
    Mat int_mat = Wrap(as_int.data(), NC_INT32, {1, 2, 3, 1});
    ASSERT_EQ(index.ToMat(int_mat), KRN_OK);
    EXPECT_EQ(as_int, std::vector<int32_t>(indices, indices + 6));
}

// As the default converter: a blob or mat without memory is refused before
// anything is read, an empty blob has nothing to convert.
TEST(ArmBlobConverterTest, NullDataIsRefused) {
    BlobDesc desc;
    desc.device_type = DEVICE_ARM;
    desc.data_type = DATA_TYPE_FLOAT;
    desc.data_format = DATA_FORMAT_NC4HW4;
    desc.dims = {1, 3, 2, 2};
    Blob no_memory(desc, BlobHandle());
    std::vector<float> values(12);
    Mat mat = Wrap(values.data(), NCHW_FLOAT, {1, 3, 2, 2});
    // Used directly, so that the null checks tested are those of the ARM converter itself.
    ArmBlobConverterAcc without_memory(&no_memory);
    Status status = without_memory.ConvertToMat(mat, MatConvertParam(), nullptr);
    EXPECT_EQ(status, KRNERR_NULL_PARAM);
    EXPECT_EQ(status.message(), "input/output blob is null");
    status = without_memory.ConvertFromMat(mat, MatConvertParam(), nullptr);
    EXPECT_EQ(status, KRNERR_NULL_PARAM);
    // The wording differs by direction, blob_ here and blob above, and both strings are pinned.
    EXPECT_EQ(status.message(), "input/output blob_ is null");

    ArmBlob blob({1, 3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    Mat no_data = Wrap(nullptr, NCHW_FLOAT, {1, 3, 2, 2});
    ArmBlobConverterAcc converter(blob.get());
    status = converter.ConvertToMat(no_data, MatConvertParam(), nullptr);
    EXPECT_EQ(status, KRNERR_NULL_PARAM);
    EXPECT_EQ(status.message(), "input/output mat is null");

    desc.dims = {1, 0, 2, 2};
    Blob empty(desc, BlobHandle());
    // Neither the blob nor the mat has memory, yet this succeeds: the test for an empty blob has
    // to come before both null checks.
    EXPECT_EQ(ArmBlobConverterAcc(&empty).ConvertToMat(no_data, MatConvertParam(), nullptr), KRN_OK);
}

// What the converter declares it gives to a mat and fills from one (the
// questions the network asks of every output and input) is what it
// converts: blobs of every type (int8 with scales and without) in the
// layouts the device gives them against every mat type, both ways.
TEST(ArmBlobConverterTest, DeclaresWhatItConvertsBothWays) {
    const DataType types[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT8,  DATA_TYPE_INT32,
                              DATA_TYPE_BFP16, DATA_TYPE_INT64, static_cast<DataType>(6)};
    const MatType mats[] = {N8UC3, N8UC4, NGRAY, NCHW_FLOAT, NC_INT32, RESERVED_BFP16_TEST, RESERVED_FP16_TEST,
                            RESERVED_INT8_TEST};
    for (DataType type : types) {
        for (bool plain : {false, true}) {
            // Plain changes the blob made for int8 alone; other types would just repeat the same
            // case.
            if (plain && type != DATA_TYPE_INT8) {
                continue;
            }
            for (DataFormat format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4, DATA_FORMAT_NHWC4}) {
                ArmBlob blob({1, 4, 2, 2}, type, format, {0.5f}, plain);
                ArmBlobConverterAcc acc(blob.get());
                for (MatType mat_type : mats) {
                    // The dims give 16 elements, so 64 floats leave ample room, and the same
                    // buffer serves both directions. The values do not matter here, only whether
                    // each call succeeds.
                    std::vector<float> memory(64, 0.0f);
                    Mat mat = Wrap(memory.data(), mat_type, {1, 4, 2, 2});
                    testing::internal::CaptureStderr();
                    const Status to = acc.ConvertToMat(mat, MatConvertParam(), nullptr);
                    const Status from = acc.ConvertFromMat(mat, MatConvertParam(), nullptr);
                    testing::internal::GetCapturedStderr();
                    const std::string what = "type " + std::to_string(type) + (plain ? " plain" : "") + ", format " +
                                             std::to_string(format) + ", mat " + std::to_string(mat_type) + ": ";
                    // Equality catches both errors: a conversion declared but refused, and one
                    // that works without being declared.
                    EXPECT_EQ(acc.ConvertsToMat(mat_type), to == KRN_OK) << what << to.description();
                    EXPECT_EQ(acc.ConvertsFromMat(mat_type), from == KRN_OK) << what << from.description();
                }
            }
        }
    }
}

TEST(ArmBlobConverterTest, UnsupportedBlobsFailWithTheirMessages) {
    // An int8 blob without scales is not a BlobInt8: refused in both directions.
    BlobDesc desc;
    desc.device_type = DEVICE_ARM;
    desc.data_type = DATA_TYPE_INT8;
    desc.data_format = DATA_FORMAT_NHWC4;
    desc.dims = {1, 1, 1, 1};
    char memory[4] = {0};
    BlobHandle handle;
    handle.base = memory;
    // Made directly as a Blob over four bytes, one NHWC4 pixel, with nowhere to hold scales.
    Blob plain(desc, handle);
    std::vector<float> value(1);
    Mat mat = Wrap(value.data(), NCHW_FLOAT, {1, 1, 1, 1});
    for (bool to_mat : {false, true}) {
        BlobConverter converter(&plain);
        testing::internal::CaptureStderr();
        Status status = to_mat ? converter.ConvertToMat(mat, MatConvertParam(), nullptr)
                               : converter.ConvertFromMat(mat, MatConvertParam(), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        // This refusal carries the general converter's message, not the ARM one's; the number of
        // the mat type appears in the log alone.
        EXPECT_EQ(status.message(), "KRN does not support the mat type, please check you mat type");
        EXPECT_NE(log.find("KRN does not support the mat type: 32"), std::string::npos);
    }

    ArmBlob half8({1, 2, 1, 1}, DATA_TYPE_HALF, DATA_FORMAT_NC8HW8);
    std::vector<float> two(2);
    Mat m2 = Wrap(two.data(), NCHW_FLOAT, {1, 2, 1, 1});
    testing::internal::CaptureStderr();
    Status status = half8.ToMat(m2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "ArmBlobConverterAcc::GetBlobConvertFunc, convert type not support yet");
    // The log gives the numbers behind the failed lookup: mat type 32 is NCHW_FLOAT, data type 1
    // is half and direction 1 is out of the blob.
    EXPECT_NE(log.find("mat_type: 32 data_type:1 cvt_dir:1"), std::string::npos);
    // Holds for a build with KRN_ARM82 off.
    EXPECT_NE(log.find("KRN_ARM82 is off"), std::string::npos);
    // An NCHW blob takes another path, through a packed temporary, so an unsupported type there is
    // refused with its own message.
    ArmBlob half_plain({1, 2, 1, 1}, DATA_TYPE_HALF, DATA_FORMAT_NCHW);
    testing::internal::CaptureStderr();
    status = half_plain.FromMat(m2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message(), "ArmBlobConverterAcc::ConvertFromMatAsync not support data type for nchw blob");

    // Float values are not written into a plain int32 blob; nor is the blob
    // left as it was with a success.
    ArmBlob index({1, 2, 1, 1}, DATA_TYPE_INT32, DATA_FORMAT_NCHW);
    testing::internal::CaptureStderr();
    status = index.FromMat(m2);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "ArmBlobConverterAcc::GetBlobConvertFunc, convert type not support yet");
    // Direction 0 is into the blob. The opposite direction, int32 out to a float mat, is
    // supported, as the round trip test shows.
    EXPECT_NE(log.find("mat_type: 32 data_type:3 cvt_dir:0"), std::string::npos);
}

TEST(ArmBlobConverterTest, PhotoMatchesOpenCVPreprocessing) {
#ifndef NIMBO_HAVE_OPENCV_DNN
    GTEST_SKIP() << "OpenCV dnn is not linked";
#else
    const std::string path = nimbo_test::DataPath("ultraface/test.jpg");
    if (path.empty()) {
        GTEST_SKIP() << "ultraface data absent";
    }
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    cv::Mat bgra;
    // The extra alpha channel exercises the four-byte frame routine; the three-channel blob drops
    // it. The new image is stored without row gaps, which Wrap needs because it passes no stride.
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    const int h = bgra.rows, w = bgra.cols;
    Mat mat = Wrap(bgra.data, N8UC4, {1, 4, h, w});
    ArmBlob blob({1, 3, h, w}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    // The usual (v - 127) / 128, written as a scale and a bias: 255 gives 255/128 - 127/128 = 1.
    const float s = 1.0f / 128, b = -127.0f / 128;
    ASSERT_EQ(blob.FromMat(mat, Param({s, s, s, s}, {b, b, b, b}, true)), KRN_OK);
    std::vector<float> ours(3 * size_t(h) * w);
    // OpenCV returns planar data, so the packed lanes are unpacked to the same layout before
    // comparing.
    UnpackFloatBlob(ours.data(), blob.data<float>(), 1, 3, size_t(h) * w);
    // The empty size keeps the image's own, the mean is subtracted before scaling, true swaps red
    // and blue like the reversal above, and false turns cropping off.
    cv::Mat theirs = cv::dnn::blobFromImage(bgr, 1.0 / 128, cv::Size(), cv::Scalar(127, 127, 127), true, false);
    const float* t = theirs.ptr<float>();
    for (size_t i = 0; i < ours.size(); ++i) {
        // A tolerance is needed because the two sides order the arithmetic differently: scale then
        // add here, subtract then scale in OpenCV.
        ASSERT_NEAR(ours[i], t[i], 1e-6) << i;
    }
#endif
}

}  // namespace
}  // namespace krni
