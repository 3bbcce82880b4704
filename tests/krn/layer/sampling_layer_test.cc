#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/histogram_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(SamplingLayerTest, GridSample) {
    struct Case {
        DimsVector data;
        DimsVector grid;
        DimsVector output;
    };
    const Case cases[] = {
        {{2, 3, 8, 9}, {2, 5, 6, 2}, {2, 3, 5, 6}},
        {{1, 3, 4, 8, 9}, {1, 2, 5, 6, 3}, {1, 3, 2, 5, 6}},
        // A 2-D input is copied; a short grid replaces what it has.
        {{2, 3}, {2, 5, 6, 2}, {2, 3}},
        {{2, 3, 8, 9}, {2, 5}, {2, 3, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.data));
        LayerHarness h(LAYER_GRIDSAMPLE, std::make_shared<GridSampleLayerParam>());
        h.AddInput(c.data);
        h.AddInput(c.grid);
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
    }

    // Without the grid there is nothing to read.
    LayerHarness lone(LAYER_GRIDSAMPLE);
    lone.AddInput({2, 3, 8, 9});
    lone.AddOutput();
    EXPECT_EQ(lone.InferShapes(), KRNERR_LAYER_ERR);
}

TEST(SamplingLayerTest, HdrGuide) {
    LayerHarness h(LAYER_HDRGUIDE);
    h.AddInput({2, 3, 8, 9});
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{2, 1, 8, 9}));

    struct Case {
        DimsVector input;
        const char* message;
        const char* log;
    };
    const Case cases[] = {
        {{1, 4, 8, 8}, "HdrGuideLayer Error: invalid channel size", "invalid channel size (need to be 3)"},
        {{1, 3, 0, 8}, "invalid height or width, is less than zero", "Error: invalid height or width"},
        // Dims the input lacks fail the same checks.
        {{1}, "HdrGuideLayer Error: invalid channel size", "need to be 3"},
        {{1, 3, 8}, "invalid height or width, is less than zero", "Error: invalid height or width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        LayerHarness bad(LAYER_HDRGUIDE);
        bad.AddInput(c.input);
        bad.AddOutput()->GetBlobDesc().dims = {9};
        ::testing::internal::CaptureStderr();
        Status status = bad.InferShapes();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(bad.output(0)->GetBlobDesc().dims, (DimsVector{9}));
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
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{256}));
    EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    EXPECT_EQ(h.output(1)->GetBlobDesc().data_type, DATA_TYPE_INT32);

    LayerHarness bare(LAYER_HISTOGRAM);
    bare.AddInput({4});
    bare.AddOutput();
    Status status = bare.InferShapes();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: param is nil");
}

}  // namespace
}  // namespace krni
