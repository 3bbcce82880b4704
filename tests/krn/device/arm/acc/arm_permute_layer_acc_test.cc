/*
 * Exercises the ARM permute and gather layers and compares each result with an independent
 * reference. Permute runs through ArmLayerHarness, where a param, an input and an output are set
 * before Init and Forward, and the output is then compared with OpenCV's transposeND or with the
 * CPU device. Gather is driven by GatherCase, which keeps the param, resource and blobs together
 * and passes them straight to the acceleration with RunAcc. Its expected values are written out by
 * hand, including what the output holds after a call that fails midway.
 */
#include "krn/device/arm/acc/arm_permute_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "krn/device/arm/acc/arm_gather_layer_acc.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// orders[i] names the input axis that becomes output axis i, so dims {1, 2, 3, 4} with {0, 2, 3,
// 1} give {1, 3, 4, 2}.
std::shared_ptr<PermuteLayerParam> PermuteOrder(const std::vector<int>& orders) {
    auto param = std::make_shared<PermuteLayerParam>();
    param->orders = orders;
    return param;
}

// The caller passes the seed, so a failing case can be repeated and two calls with the same
// arguments give the same data.
std::vector<float> PermuteRandom(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    std::vector<float> values(count);
    for (float& v : values) v = dist(gen);
    return values;
}

// The NCHW elements of `values` over dims, transposed by OpenCV.
std::vector<float> TransposedByOpenCv(const std::vector<float>& values, const DimsVector& dims,
                                      const std::vector<int>& orders) {
    // The Mat header wraps the vector's storage without copying it, so values must outlive src.
    // The const_cast is needed because the constructor takes a writable pointer; transposeND only
    // reads its source.
    cv::Mat src(static_cast<int>(dims.size()), dims.data(), CV_32F, const_cast<float*>(values.data()));
    cv::Mat dst;
    cv::transposeND(src, orders, dst);
    // dst frees its storage on return, so the elements are copied out first. transposeND allocates
    // dst itself as one continuous block, which lets a single pointer range cover total()
    // elements.
    return std::vector<float>(dst.ptr<float>(), dst.ptr<float>() + dst.total());
}

TEST(ArmPermuteTest, PackedAndPlainEqualOpenCv) {
    struct Case {
        DimsVector dims;
        std::vector<int> orders;
        DataFormat format;
    };
    // The packed cases give 3, 2 and 3 output channels, so each of them leaves pad lanes to check.
    // The plain cases cover ranks 6 and 3, where no packing applies.
    const Case cases[] = {
        {{1, 2, 3, 4}, {0, 2, 3, 1}, DATA_FORMAT_NC4HW4},
        {{2, 5, 3, 2}, {0, 3, 1, 2}, DATA_FORMAT_NC4HW4},
        {{1, 3, 2, 5}, {0, 1, 2, 3}, DATA_FORMAT_NC4HW4},
        {{2, 3, 2, 2, 3, 2}, {5, 0, 3, 1, 4, 2}, DATA_FORMAT_NCHW},
        {{3, 10, 4}, {2, 0, 1}, DATA_FORMAT_NCHW},
    };
    for (const Case& c : cases) {
        DimsVector out_dims;
        // Output axis i takes the length of input axis orders[i], the same rule the layer has to
        // follow when it infers its dims.
        for (int axis : c.orders) out_dims.push_back(c.dims[axis]);
        const std::vector<float> values = PermuteRandom(DimsVectorUtils::Count(c.dims), c.dims[1]);
        ArmLayerHarness h(LAYER_PERMUTE, PermuteOrder(c.orders));
        h.AddInput(c.dims, DATA_TYPE_FLOAT, values, "", c.format);
        Blob* out = h.AddOutput();
        out->GetBlobDesc().data_format = c.format;
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(out->GetBlobDesc().dims, out_dims);
        // Exact equality is right here, because a permutation moves values and does no arithmetic
        // on them.
        EXPECT_EQ(h.OutputValues(), TransposedByOpenCv(values, c.dims, c.orders)) << c.dims.size();
        if (c.format == DATA_FORMAT_NC4HW4 && out_dims[1] % 4 != 0) {
            // Pad lanes of the last output block are 0.
            const float* raw = BlobData<float>(out);
            // Positions per channel: output dims {1, 3, 4, 2} give 4 * 2 = 8. The last block is (3
            // - 1) / 4 = 0 and only lane 3 is padding, so eight values are checked. The index has
            // no batch term, so the check covers the first batch.
            const int plane = DimsVectorUtils::Count(out_dims, 2);
            const int last = (out_dims[1] - 1) / 4;
            for (int p = 0; p < plane; ++p) {
                for (int l = out_dims[1] % 4; l < 4; ++l) EXPECT_EQ(raw[(last * plane + p) * 4 + l], 0.0f);
            }
        }
    }
}

// Int32 data (ids) moves as float does, plain and packed (pad lanes 0);
// other types (quantised int8 among them) are refused when the layer is made,
// naming it, not at every forward.
TEST(ArmPermuteTest, Int32PlainAndPackedOtherTypesRefused) {
    std::vector<float> values(24);
    // The values 0 to 23 are distinct, so a misplaced element shows, and they are exact both as
    // int32 and as float, so the float comparison below loses nothing.
    std::iota(values.begin(), values.end(), 0.0f);
    for (DataFormat format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
        SCOPED_TRACE(format);
        ArmLayerHarness ids(LAYER_PERMUTE, PermuteOrder({0, 3, 1, 2}));
        ids.AddInput({1, 2, 3, 4}, DATA_TYPE_INT32, values, "", format);
        // The output type has to be given as int32 too, since it is set apart from the input's.
        Blob* out = ids.AddOutput("", DATA_TYPE_INT32);
        out->GetBlobDesc().data_format = format;
        ASSERT_EQ(ids.Init(), KRN_OK);
        ASSERT_EQ(ids.Forward(), KRN_OK);
        EXPECT_EQ(ids.OutputValues(), TransposedByOpenCv(values, {1, 2, 3, 4}, {0, 3, 1, 2}));
    }

    ArmLayerHarness h(LAYER_PERMUTE, PermuteOrder({0, 2, 3, 1}));
    // No values are needed, because the refusal is expected from Init, before a forward could read
    // the data.
    h.AddInput({1, 2, 3, 4}, DATA_TYPE_HALF, {}, "", DATA_FORMAT_NCHW);
    h.AddOutput("", DATA_TYPE_HALF)->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
    const Status status = h.Init();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_NE(status.message().find("(Permute) has no half implementation on device 0x20"), std::string::npos)
        << status.message();
}

TEST(ArmPermuteTest, MatchesTheCpuDeviceOnPackedTensors) {
    for (int channels : {3, 5, 10}) {
        // The lambda sets up whichever harness it is handed. The seed depends only on the channel
        // count, so both devices get the same 2 * channels * 3 * 5 values. Channel counts 3, 5 and
        // 10 all leave a partly filled last input block.
        ExpectArmMatchesNaive(LAYER_PERMUTE, PermuteOrder({0, 2, 3, 1}), [&](LayerHarness& h) {
            h.AddInput({2, channels, 3, 5}, DATA_TYPE_FLOAT, PermuteRandom(30 * channels, channels));
            h.AddOutput();
        });
    }
}

// Gather on plain data: the data from input 0 or the resource, the indices
// from the last input or the resource.
struct GatherCase {
    // The two flags tell the layer where to look; the caller must then fill the matching resource
    // fields or pass the matching inputs.
    GatherCase(int axis, bool data_in_resource, bool indices_in_resource) {
        param.axis = axis;
        param.data_in_resource = data_in_resource;
        param.indices_in_resource = indices_in_resource;
    }
    Blob* Plain(const DimsVector& dims, DataType data_type, const std::vector<float>& values) {
        return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NCHW, data_type, values);
    }
    // Both param and resource are passed by address on each call, so a test can change them
    // between runs and reuse the same case.
    Status Run(const std::vector<Blob*>& inputs, Blob* output) {
        return nimbo_test::RunAcc(LAYER_GATHER, &param, &resource, inputs, {output}, DEVICE_ARM);
    }
    GatherLayerParam param;
    GatherLayerResource resource;
    nimbo_test::BlobFactory blobs;
};

TEST(ArmGatherTest, RowsByIndexAndRefusedIndices) {
    GatherCase g(0, false, false);
    Blob* data = g.Plain({3, 2}, DATA_TYPE_FLOAT, {0, 1, 10, 11, 20, 21});
    Blob* out = g.Plain({2, 2}, DATA_TYPE_FLOAT, {-1, -1, -1, -1});
    // With axis 0 a slice is a row of two values: index 2 copies (20, 21) and index 0 copies (0,
    // 1).
    ASSERT_EQ(g.Run({data, g.Plain({2}, DATA_TYPE_INT32, {2, 0})}, out), KRN_OK);
    EXPECT_EQ(nimbo_test::BlobFactory::Values(out), (std::vector<float>{20, 21, 0, 1}));

    // A negative index counts from the end.
    Blob* from_end = g.Plain({2, 2}, DATA_TYPE_FLOAT, {-1, -1, -1, -1});
    // With three rows, -1 becomes 3 - 1 = 2 and -3 becomes 0, so the result equals that of the
    // indices {2, 0} above.
    ASSERT_EQ(g.Run({data, g.Plain({2}, DATA_TYPE_INT32, {-1, -3})}, from_end), KRN_OK);
    EXPECT_EQ(nimbo_test::BlobFactory::Values(from_end), (std::vector<float>{20, 21, 0, 1}));

    // Valid indices for three rows are -3 to 2; these are the first values past either end.
    for (float bad : {3.0f, -4.0f}) {
        // Filling the output with -1 beforehand makes rows that were not written recognisable
        // after the failure.
        Blob* partial = g.Plain({2, 2}, DATA_TYPE_FLOAT, {-1, -1, -1, -1});
        const Status status = g.Run({data, g.Plain({2}, DATA_TYPE_INT32, {1, bad})}, partial);
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "ArmGatherLayerAcc::Forward invalid slice_index");
        // The rows before the bad index are copied.
        EXPECT_EQ(nimbo_test::BlobFactory::Values(partial), (std::vector<float>{10, 11, -1, -1}));
    }
    Blob* untouched = g.Plain({0, 2}, DATA_TYPE_FLOAT, {});
    // An empty index list is no error: there is nothing to copy and the call succeeds.
    EXPECT_EQ(g.Run({data, g.Plain({0}, DATA_TYPE_INT32, {})}, untouched), KRN_OK);

    // Axis 1 of int8 data with the indices in the resource.
    GatherCase bytes(1, false, true);
    // Along axis 1 the indices apply to each row in turn and may repeat: (5, 6) becomes (6, 6, 5)
    // and (7, 8) becomes (8, 8, 7).
    bytes.resource.indices = nimbo_test::BlobFactory::Buffer({1, 1, 0}, DATA_TYPE_INT32);
    bytes.resource.indices.SetBufferDims({3});
    Blob* out8 = bytes.Plain({2, 3}, DATA_TYPE_INT8, {});
    ASSERT_EQ(bytes.Run({bytes.Plain({2, 2}, DATA_TYPE_INT8, {5, 6, 7, 8})}, out8), KRN_OK);
    EXPECT_EQ(nimbo_test::BlobFactory::Values(out8), (std::vector<float>{6, 6, 5, 8, 8, 7}));
}

TEST(ArmGatherTest, ResourceMustHoldWhatItsDimsSay) {
    GatherCase g(0, true, true);
    g.resource.data = nimbo_test::BlobFactory::Buffer({1, 2, 3, 4, 5, 6});
    g.resource.data.SetBufferDims({3, 2});
    g.resource.indices = nimbo_test::BlobFactory::Buffer({2}, DATA_TYPE_INT32);
    g.resource.indices.SetBufferDims({1});
    // With both flags set, this blob supplies neither data nor indices; index 2 picks the row (5,
    // 6) from the resource.
    Blob* any = g.Plain({1}, DATA_TYPE_FLOAT, {0});
    Blob* out = g.Plain({1, 2}, DATA_TYPE_FLOAT, {});
    ASSERT_EQ(g.Run({any}, out), KRN_OK);
    EXPECT_EQ(nimbo_test::BlobFactory::Values(out), (std::vector<float>{5, 6}));

    // Dims that promise more than the buffer holds.
    g.resource.data.SetBufferDims({4, 2});
    // Dims {4, 2} call for eight floats while the buffer holds six, so the call must fail even
    // though index 2 itself is still in range.
    const Status status = g.Run({any}, out);
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Gather resource is invalid");
    // No resource at all.
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_GATHER, &g.param, nullptr, {any}, {out}, DEVICE_ARM).message(),
              "Gather resource is invalid");
}

}  // namespace
}  // namespace krni
