#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// A pooling record of `axes` axes with the same kernel and stride on each.
std::shared_ptr<PoolingLayerParam> MakePooling(size_t axes, int pad_type, int kernel, int stride, int ceil_mode = 0) {
    auto param = std::make_shared<PoolingLayerParam>();
    param->pad_type = pad_type;
    param->ceil_mode = ceil_mode;
    param->kernels_declared.assign(axes, kernel);
    param->kernels.assign(axes, kernel);
    param->strides.assign(axes, stride);
    param->kernel_dim_indices.assign(axes, -1);
    param->pads.assign(2 * axes, 0);
    return param;
}

// The record the layer's acceleration reads: its own copy, with the kernels
// and pads the shape step derived.
const PoolingLayerParam& AccRecord(LayerHarness& h) {
    static const PoolingLayerParam none;
    auto* record = dynamic_cast<PoolingLayerParam*>(h.layer()->GetAccParam());
    return record ? *record : none;
}

struct Outcome {
    Status status;
    std::string log;
};

// Shape inference with the stderr it wrote; `outputs` outputs.
Outcome PoolInfer(LayerHarness& h, const DimsVector& input, int outputs = 1) {
    h.AddInput(input);
    for (int i = 0; i < outputs; ++i) {
        h.AddOutput();
    }
    ::testing::internal::CaptureStderr();
    Status status = h.InferShapes();
    return {status, ::testing::internal::GetCapturedStderr()};
}

TEST(PoolingLayerTest, OutputDimsAndWrittenPads) {
    struct Case {
        const char* name;
        int pad_type;
        int ceil_mode;
        int size;
        DimsVector output;
        std::vector<int> pads;
    };
    // Kernel 3, stride 2 over [1, 8, size, size].
    const Case cases[] = {
        {"explicit, ceil", -1, 1, 6, {1, 8, 3, 3}, {0, 1, 0, 1}},
        // The end pads come out negative, are clamped and change nothing.
        {"explicit, floor", -1, 0, 6, {1, 8, 2, 2}, {0, 0, 0, 0}},
        {"same", 0, 0, 7, {1, 8, 4, 4}, {1, 1, 1, 1}},
        {"valid", 1, 1, 7, {1, 8, 3, 3}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto param = MakePooling(2, c.pad_type, 3, 2, c.ceil_mode);
        LayerHarness h(LAYER_POOLING, param);
        Outcome r = PoolInfer(h, {1, 8, c.size, c.size}, 2);
        ASSERT_EQ(r.status, KRN_OK) << r.status.description();
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(h.output(1)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(AccRecord(h).pads, c.pads);
        // The model's record keeps its own pads, so the next size starts from them.
        EXPECT_EQ(param->pads, std::vector<int>(4, 0));
    }
}

TEST(PoolingLayerTest, KernelsFromTheInput) {
    // Declared 0: the whole extent.
    auto global = MakePooling(2, -1, 0, 1);
    LayerHarness h(LAYER_POOLING, global);
    ASSERT_EQ(PoolInfer(h, {1, 16, 7, 5}).status, KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 16, 1, 1}));
    EXPECT_EQ(AccRecord(h).kernels, (std::vector<int>{5, 7}));
    EXPECT_EQ(global->kernels, (std::vector<int>{0, 0}));

    // A dim index overrides a declared extent.
    auto indexed = MakePooling(2, 1, 2, 1);
    indexed->kernel_dim_indices = {-1, 1};
    LayerHarness h2(LAYER_POOLING, indexed);
    ASSERT_EQ(PoolInfer(h2, {1, 3, 6, 6}).status, KRN_OK);
    EXPECT_EQ(AccRecord(h2).kernels, (std::vector<int>{2, 3}));
    EXPECT_EQ(h2.output(0)->GetBlobDesc().dims, (DimsVector{1, 3, 4, 5}));

    // Adaptive pooling takes its sizes, width first, and leaves kernels alone.
    auto adaptive = MakePooling(2, 7, 3, 2);
    adaptive->is_adaptive = 1;
    adaptive->adaptive_output_size = {5, 3};
    LayerHarness h3(LAYER_POOLING, adaptive);
    ASSERT_EQ(PoolInfer(h3, {2, 4, 9, 9}, 2).status, KRN_OK);
    EXPECT_EQ(h3.output(1)->GetBlobDesc().dims, (DimsVector{2, 4, 3, 5}));
    EXPECT_EQ(AccRecord(h3).kernels, (std::vector<int>{3, 3}));
}

TEST(PoolingLayerTest, Pooling1D) {
    struct Case {
        const char* name;
        int pad_type;
        int ceil_mode;
        int kernel;
        int stride;
        std::vector<int> pads_in;
        int output;
        std::vector<int> pads;
    };
    const Case cases[] = {
        // The begin pad is ceil(total / stride), in single precision: a
        // stride of 1 puts the whole total in front.
        {"same, stride 1", 0, 0, 5, 1, {0, 0}, 8, {4, 0}},
        // Total -2: ceil(-2 / 3) is 0, the end takes -2.
        {"same, floor", 0, 0, 3, 3, {0, 0}, 2, {0, -2}},
        {"same, ceil", 0, 1, 3, 3, {0, 0}, 3, {1, 0}},
        // Total 5 over stride 2: 3 in front.
        {"same, stride 2", 0, 0, 7, 2, {0, 0}, 4, {3, 2}},
        // Total -7 over stride 5: ceil(-1.4) is -1 in front, -6 after.
        {"same, kernel below the stride", 0, 0, 1, 5, {0, 0}, 1, {-1, -6}},
        {"valid", 1, 0, 3, 2, {0, 0}, 3, {0, -1}},
        // The begin pad counts twice; the end pad is what the windows need.
        {"explicit", -1, 1, 3, 2, {1, 1}, 5, {1, 2}},
        {"explicit, clamped end", -1, 0, 2, 3, {1, 1}, 3, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto param = MakePooling(1, c.pad_type, c.kernel, c.stride, c.ceil_mode);
        param->pads = c.pads_in;
        LayerHarness h(LAYER_POOLING_1D, param);
        Outcome r = PoolInfer(h, {2, 4, 8}, 2);
        ASSERT_EQ(r.status, KRN_OK) << r.status.description();
        EXPECT_EQ(h.output(1)->GetBlobDesc().dims, (DimsVector{2, 4, c.output}));
        EXPECT_EQ(AccRecord(h).pads, c.pads);
        EXPECT_EQ(param->pads, c.pads_in);
    }
}

TEST(PoolingLayerTest, Pooling3D) {
    // Declared 0 everywhere: kernels become (W, H, D) and one output cell.
    auto global = MakePooling(3, -1, 0, 1);
    LayerHarness h(LAYER_POOLING_3D, global);
    ASSERT_EQ(PoolInfer(h, {1, 2, 4, 5, 6}, 2).status, KRN_OK);
    EXPECT_EQ(AccRecord(h).kernels, (std::vector<int>{6, 5, 4}));
    EXPECT_EQ(h.output(1)->GetBlobDesc().dims, (DimsVector{1, 2, 1, 1, 1}));
    EXPECT_EQ(AccRecord(h).pads, (std::vector<int>(6, 0)));

    struct Case {
        const char* name;
        int pad_type;
        int ceil_mode;
        int stride;
        DimsVector output;
        std::vector<int> pads;
    };
    // Kernel 3 over (D, H, W) = (5, 7, 8).
    const Case cases[] = {
        {"same, stride 1", 0, 0, 1, {1, 2, 5, 7, 8}, {1, 1, 1, 1, 1, 1}},
        {"same, floor", 0, 0, 2, {1, 2, 2, 3, 4}, {0, 1, 0, 0, 0, 0}},
        {"same, ceil", 0, 1, 2, {1, 2, 3, 4, 4}, {0, 1, 1, 1, 1, 1}},
        // Valid rounds up even with ceil_mode 0.
        {"valid", 1, 0, 2, {1, 2, 2, 3, 3}, {0, -1, 0, 0, 0, 0}},
        {"explicit, ceil", -1, 1, 2, {1, 2, 2, 3, 4}, {0, 1, 0, 0, 0, 0}},
        // The negative width end pad is clamped; the extents hold.
        {"explicit, floor", -1, 0, 2, {1, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto param = MakePooling(3, c.pad_type, 3, c.stride, c.ceil_mode);
        LayerHarness h3(LAYER_POOLING_3D, param);
        Outcome r = PoolInfer(h3, {1, 2, 5, 7, 8});
        ASSERT_EQ(r.status, KRN_OK) << r.status.description();
        EXPECT_EQ(h3.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(AccRecord(h3).pads, c.pads);
    }
}

TEST(PoolingLayerTest, Refusals) {
    const std::string param_nil = "Error: param is nil";
    // A refused input or record: the status says what the log line says
    // (class, layer name, reason), not only "param is nil".
    const std::string logged = "<the log line>";
    const std::string global2d = "Error: PoolingLayer, maybe it is the case for global pooling";
    const std::string global1d = "Error: Pooling1DLayer, maybe it is the case for global pooling";
    const std::string global3d = "Error: Pooling3DLayer, maybe it is the case for global pooling";
    auto short_strides = MakePooling(2, 0, 3, 1);
    short_strides->strides = {1};
    auto zero_stride = MakePooling(2, 0, 3, 1);
    zero_stride->strides = {1, 0};
    auto index_outside = MakePooling(2, 0, 3, 1);
    index_outside->kernel_dim_indices = {4, -1};
    auto short_pads = MakePooling(3, 0, 3, 1);
    short_pads->pads = {0, 0, 0, 0};
    auto adaptive = MakePooling(2, 0, 3, 1);
    adaptive->is_adaptive = 1;
    auto huge_pads = MakePooling(2, -1, 3, 1);
    huge_pads->pads = {0, 0, 0x7fffffff, 0x7fffffff};
    auto huge_pads_1d = MakePooling(1, -1, 3, 1);
    huge_pads_1d->pads = {0x7fffffff, 0x7fffffff};
    auto huge_pads_3d = MakePooling(3, -1, 3, 1);
    huge_pads_3d->pads = {0x7fffffff, 0, 0, 0, 0, 0};
    // Negative explicit pads whose windows cannot be completed.
    auto negative_pad = MakePooling(2, -1, 2, 2, 1);
    negative_pad->pads = {0, 0, 0, -2};
    auto negative_pad_1d = MakePooling(1, -1, 2, 2, 0);
    negative_pad_1d->pads = {-2, -2};

    struct Case {
        const char* name;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        DimsVector input;
        std::string message;
        const char* log;  // null: no line
    };
    const Case cases[] = {
        {"foreign record", LAYER_POOLING, std::make_shared<LayerParam>(), {1, 1, 4, 4}, param_nil, nullptr},
        {"rank 3", LAYER_POOLING, MakePooling(2, 0, 3, 1), {1, 4, 4}, logged, "input has too few dims"},
        {"rank 4 for 3-D", LAYER_POOLING_3D, MakePooling(3, 0, 3, 1), {1, 1, 4, 4}, logged, "too few dims"},
        {"short strides", LAYER_POOLING, short_strides, {1, 1, 4, 4}, logged, "too few strides"},
        {"zero stride", LAYER_POOLING, zero_stride, {1, 1, 4, 4}, logged, "stride below 1"},
        {"dim index", LAYER_POOLING, index_outside, {1, 1, 4, 4}, logged, "outside the input"},
        {"short pads", LAYER_POOLING_3D, short_pads, {1, 1, 4, 4, 4}, logged, "too few pads"},
        {"adaptive without sizes", LAYER_POOLING, adaptive, {1, 1, 4, 4}, logged, "adaptive output sizes"},
        {"huge pads", LAYER_POOLING, huge_pads, {1, 1, 4, 4}, logged, "outside the int range"},
        {"huge pads 1-D", LAYER_POOLING_1D, huge_pads_1d, {1, 1, 4}, logged, "outside the int range"},
        {"huge pads 3-D", LAYER_POOLING_3D, huge_pads_3d, {1, 1, 4, 4, 4}, logged, "outside the int range"},
        {"pad type 2",
         LAYER_POOLING,
         MakePooling(2, 2, 3, 1),
         {1, 1, 4, 4},
         global2d,
         "Error: PoolingLayer layer, maybe"},
        {"negative end pad", LAYER_POOLING, negative_pad, {1, 1, 6, 4}, global2d, "PoolingLayer, maybe"},
        {"negative pads 1-D", LAYER_POOLING_1D, negative_pad_1d, {1, 1, 8}, global1d, "Pooling1DLayer, maybe"},
        // The 1-D class reports an unknown pad type in the 3-D words.
        {"pad type 2, 1-D", LAYER_POOLING_1D, MakePooling(1, 2, 3, 1), {1, 1, 4}, global3d, "Pooling3DLayer"},
        {"pad type 2, 3-D", LAYER_POOLING_3D, MakePooling(3, 2, 3, 1), {1, 1, 4, 4, 4}, global3d, "Pooling3DLayer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerHarness h(c.type, c.param);
        h.AddInput(c.input);
        h.AddOutput()->GetBlobDesc().dims = {9};
        ::testing::internal::CaptureStderr();
        Status status = h.InferShapes();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        if (c.message == logged) {
            EXPECT_NE(log.find("Error: " + status.message() + "\n"), std::string::npos) << status.message() << log;
        } else {
            EXPECT_EQ(status.message(), c.message);
        }
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{9}));
        // Quiet inference fails the same way without a line.
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(h.layer()->InferOutputShape(true), KRNERR_PARAM_ERR);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
}  // namespace krni
