/*
 * Checks the shape step of three layer kinds: each test builds a LayerHarness, adds the input and
 * output blobs, calls InferShapes and then reads the status and the output descriptors. The blobs
 * must be in place before that call, since the step works from them. Accepted cases pin the output
 * descriptors, refused ones the error code and in most cases the exact message. The table-driven
 * tests build a new harness per row, so no row sees what an earlier one left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_param/histogram_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(SamplingLayerTest, GridSample) {
    // The default-constructed param has to pass the checks the next test exercises, so its
    // defaults must be a supported combination.
    LayerHarness h(LAYER_GRIDSAMPLE, std::make_shared<GridSampleLayerParam>());
    h.AddInput({2, 3, 8, 9});
    h.AddInput({2, 5, 6, 2});
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    // N and C come from the data (2 and 3), the height and width from the grid's middle dims (5
    // and 6).
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{2, 3, 5, 6}));

    // Without the grid there is nothing to read.
    LayerHarness lone(LAYER_GRIDSAMPLE);
    lone.AddInput({2, 3, 8, 9});
    lone.AddOutput();
    // This harness has no param either, yet the code expected is KRNERR_LAYER_ERR, not the
    // KRNERR_PARAM_ERR of a refused setting.
    EXPECT_EQ(lone.InferShapes(), KRNERR_LAYER_ERR);
}

// What no device samples is refused by the shape step, naming the layer,
// and the output is left alone.
TEST(SamplingLayerTest, GridSampleRefusesWhatNoDeviceSamples) {
    struct Case {
        int mode;
        int pad_type;
        int align_corners;
        DimsVector data;
        DimsVector grid;
        std::string reason;
    };
    const DimsVector data = {2, 3, 8, 9};
    const DimsVector grid = {2, 5, 6, 2};
    // The first four rows change one setting each over dims that fit; the rest keep mode 2, pad
    // type 0 and align_corners 0 and vary the dims. Where the data has the wrong rank the grid
    // cannot fit either, and the message must still be about the data.
    const Case cases[] = {
        {0, 0, 0, data, grid, "mode 0 is not supported: the sampling is bilinear (mode 2)"},
        {1, 0, 0, data, grid, "mode 1 is not supported: the sampling is bilinear (mode 2)"},
        {2, 1, 0, data, grid, "pad type 1 is not supported: a tap outside the data reads zero (pad type 0)"},
        {2, 0, 1, data, grid,
         "align_corners 1 is not supported: -1 and 1 are the outer edges of the border pixels (align_corners 0)"},
        {2, 0, 0, {1, 3, 4, 8, 9}, {1, 2, 5, 6, 3},
         "data of dims [1, 3, 4, 8, 9] is not supported: the data is (N, C, H, W)"},
        {2, 0, 0, {2, 3}, grid, "data of dims [2, 3] is not supported: the data is (N, C, H, W)"},
        {2, 0, 0, data, {2, 5},
         "a grid of dims [2, 5] does not fit data of dims [2, 3, 8, 9]: the grid is (N, Hg, Wg, 2)"},
        {2, 0, 0, data, {2, 5, 6, 3},
         "a grid of dims [2, 5, 6, 3] does not fit data of dims [2, 3, 8, 9]: the grid is (N, Hg, Wg, 2)"},
        {2, 0, 0, data, {1, 5, 6, 2},
         "a grid of dims [1, 5, 6, 2] does not fit data of dims [2, 3, 8, 9]: the grid is (N, Hg, Wg, 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        auto param = std::make_shared<GridSampleLayerParam>();
        param->mode = c.mode;
        param->pad_type = c.pad_type;
        param->align_corners = c.align_corners;
        LayerHarness h(LAYER_GRIDSAMPLE, param);
        h.AddInput(c.data);
        h.AddInput(c.grid);
        h.AddOutput();
        // A dim of -7 cannot be a result of inference, so finding it again below shows that the
        // refused step wrote nothing to the output.
        h.output(0)->GetBlobDesc().dims = {-7};
        const Status status = h.InferShapes();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "GridSampleLayer layer: " + c.reason);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{-7}));
    }
}

// HDR guide weights of the given counts (every device reads 9, 3, 12, 12, 3
// and 1 values).
std::shared_ptr<HdrGuideLayerResource> HdrGuideWeights(const std::vector<size_t>& counts = {9, 3, 12, 12, 3, 1}) {
    auto weights = std::make_shared<HdrGuideLayerResource>();
    // Counts are matched to arrays by position: the third sizes shifts, which the layer's messages
    // call the curve knots, and the sixth projection_bias, their projection offset.
    RawBuffer* arrays[] = {&weights->ccm_weight, &weights->ccm_bias,          &weights->shifts,
                           &weights->slopes,     &weights->projection_weight, &weights->projection_bias};
    // A list shorter than six leaves the remaining buffers as constructed, which is how {9, 3, 12,
    // 12, 3} yields a projection offset of 0 values. A longer list would index past the array.
    for (size_t i = 0; i < counts.size(); ++i) {
        *arrays[i] = nimbo_test::BlobFactory::Buffer(std::vector<float>(counts[i], 0.5f));
    }
    return weights;
}

TEST(SamplingLayerTest, HdrGuide) {
    LayerHarness h(LAYER_HDRGUIDE, nullptr, HdrGuideWeights());
    h.AddInput({2, 3, 8, 9});
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{2, 1, 8, 9}));

    struct Case {
        DimsVector input;
        const char* message;
        const char* log;
    };
    // The channels are judged before the height and width: {1} lacks all three and must report the
    // channels. A height of 0 fails the same check as the missing width of {1, 3, 8}.
    const Case cases[] = {
        {{1, 4, 8, 8}, "HdrGuideLayer Error: invalid channel size", "invalid channel size (need to be 3)"},
        {{1, 3, 0, 8}, "invalid height or width, is less than zero", "Error: invalid height or width"},
        // Dims the input lacks fail the same checks.
        {{1}, "HdrGuideLayer Error: invalid channel size", "need to be 3"},
        {{1, 3, 8}, "invalid height or width, is less than zero", "Error: invalid height or width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        LayerHarness bad(LAYER_HDRGUIDE, nullptr, HdrGuideWeights());
        bad.AddInput(c.input);
        bad.AddOutput()->GetBlobDesc().dims = {9};
        ::testing::internal::CaptureStderr();
        Status status = bad.InferShapes();
        // The capture must end before the next row starts one, as gtest allows a single stderr
        // capturer at a time. The log is searched for a fragment, while the returned message must
        // match in full.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(bad.output(0)->GetBlobDesc().dims, (DimsVector{9}));
    }
}

// Weights and dims no device maps are refused by the shape step, naming the
// layer.
TEST(SamplingLayerTest, HdrGuideRefusesWhatNoDeviceMaps) {
    // The first row has 3 channels and a positive height and width, so it passes the checks of the
    // previous test and is refused for its fifth dim.
    const struct {
        DimsVector input;
        std::shared_ptr<HdrGuideLayerResource> weights;
        const char* reason;
    } cases[] = {
        {{1, 3, 8, 8, 2}, HdrGuideWeights(), "an input of dims [1, 3, 8, 8, 2] is not supported: it is (N, 3, H, W)"},
        {{1, 3, 8, 8}, nullptr, "it stores no weights, and every device reads them"},
        {{1, 3, 8, 8}, HdrGuideWeights({9, 3, 11, 12, 3, 1}),
         "its curve knots holds 11 values of the 12 every device reads"},
        {{1, 3, 8, 8}, HdrGuideWeights({9, 3, 12, 12, 3}),
         "its projection offset holds 0 values of the 1 every device reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        LayerHarness h(LAYER_HDRGUIDE, nullptr, c.weights);
        h.AddInput(c.input);
        h.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = h.InferShapes();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), std::string("HdrGuideLayer layer: ") + c.reason);
    }
}

TEST(SamplingLayerTest, Histogram) {
    auto param = std::make_shared<HistogramLayerParam>();
    param->bin_count = 256;
    LayerHarness h(LAYER_HISTOGRAM, param);
    h.AddInput({2, 3, 8, 9});
    h.AddOutput();
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    // The length comes from bin_count, not from the input's dims.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{256}));
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    EXPECT_EQ(h.output(1)->GetBlobDesc().data_type, DATA_TYPE_INT32);

    // Without a param there is no bin_count to size the output by, so the step must fail rather
    // than assume one.
    LayerHarness bare(LAYER_HISTOGRAM);
    bare.AddInput({4});
    bare.AddOutput();
    Status status = bare.InferShapes();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: param is nil");
}

}  // namespace
}  // namespace krni
