/*
 * Checks CPU pooling in one, two and three dimensions: where windows lie, how they are cut at the
 * border, and which params and blobs are refused. Pool builds the param, blobs hold small inputs
 * whose results can be worked out by hand, and RunAcc runs a single acc on them. The last test
 * instead keeps an acc alive and changes the param it was made with, to see that both Init and
 * Reshape check it.
 */
#include "krn/device/cpu/acc/cpu_pool_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/context.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Type 0 takes the maximum and 1 the average. Kernels and strides run from the innermost axis
// outwards, so {2, 1} is two wide and one high, and there are two pads for each axis. Callers that
// pass get() on the result directly rely on the temporary living until the end of that statement.
std::shared_ptr<PoolingLayerParam> Pool(int pool_type, std::vector<int> kernels, std::vector<int> strides,
                                        std::vector<int> pads) {
    auto p       = std::make_shared<PoolingLayerParam>();
    p->pool_type = pool_type;
    p->kernels   = std::move(kernels);
    p->strides   = std::move(strides);
    p->pads      = std::move(pads);
    return p;
}

std::vector<float> Iota(int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

TEST(CpuPoolLayerAccTest, WindowsAreCutAtTheBorder) {
    // Kernel 3, stride 2, pad 1 on 4 x 4: the top-left window is rows and columns 0-1.
    for (int pool_type : {0, 1}) {
        BlobFactory blobs;
        Blob* in  = blobs.Make({1, 1, 4, 4}, DATA_TYPE_FLOAT, Iota(16));
        Blob* out = blobs.Make({1, 1, 2, 2});
        ASSERT_EQ(RunAcc(LAYER_POOLING, Pool(pool_type, {3, 3}, {2, 2}, {1, 1, 1, 1}).get(), nullptr, {in}, {out}),
                  KRN_OK);
        // Along each axis the windows cover -1 to 1 and 1 to 3, and the first is cut to 0 to 1.
        // The average divides by the cells inside the input, 4, 6, 6 and 9, and not by the 9 cells
        // of the kernel.
        const std::vector<float> want =
            pool_type == 0 ? std::vector<float>{5, 7, 13, 15}
                           : std::vector<float>{(0 + 1 + 4 + 5) / 4.0f, (1 + 2 + 3 + 5 + 6 + 7) / 6.0f,
                                                (4 + 5 + 8 + 9 + 12 + 13) / 6.0f, (5 + 6 + 7 + 9 + 10 + 11 + 13 + 14 + 15) / 9.0f};
        EXPECT_EQ(BlobFactory::Values(out), want);
    }
}

TEST(CpuPoolLayerAccTest, NanWindowsAndWindowsInThePadding) {
    // Kernel 2, stride 2, pad 2 on 2 x 4 with a NaN in the second window:
    // windows wholly in the padding give 0, a NaN makes its window's maximum
    // NaN wherever it sits in the window.
    for (size_t at : {size_t{2}, size_t{7}}) {
        BlobFactory blobs;
        // The data is all negative, so a 0 in the output can only come from an empty window, and a
        // maximum that started at 0 would show.
        std::vector<float> values = {-5, -4, -3, -2, -6, -7, -8, -9};
        // Index 2 is the first cell of its window and 7, in row 1 and column 3, the last.
        values[at] = NAN;
        Blob* in  = blobs.Make({1, 1, 2, 4}, DATA_TYPE_FLOAT, values);
        // With the padding the input is 6 x 8, which gives 3 x 4 windows. Only outputs 5 and 6,
        // the middle of the second row, touch the data.
        Blob* out = blobs.Make({1, 1, 3, 4});
        ASSERT_EQ(RunAcc(LAYER_POOLING, Pool(0, {2, 2}, {2, 2}, {2, 2, 2, 2}).get(), nullptr, {in}, {out}), KRN_OK);
        const std::vector<float> got = BlobFactory::Values(out);
        EXPECT_EQ(got[0], 0.0f);
        EXPECT_EQ(got[5], -4.0f);  // rows 0-1, columns 0-1: -5, -4, -6, -7
        EXPECT_TRUE(std::isnan(got[6])) << at;
        EXPECT_EQ(got[11], 0.0f);
    }
}

TEST(CpuPoolLayerAccTest, Int8AndBfloat16) {
    BlobFactory blobs;
    // No input reaches -127, so the result shows the value the search starts from and not one of
    // the cells.
    BlobInt8* in  = blobs.MakeInt8({1, 1, 2, 2}, {-128, -128, -128, -128}, {1.0f});
    BlobInt8* out = blobs.MakeInt8({1, 1, 1, 1}, {}, {1.0f});
    ASSERT_EQ(RunAcc(LAYER_POOLING, Pool(0, {2, 2}, {2, 2}, {0, 0, 0, 0}).get(), nullptr, {in}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out)[0], -127.0f);  // the int8 maximum starts at -127

    // The two values are neighbours in bfloat16, which has 7 fraction bits, so their mean lies
    // halfway between and cannot be stored exactly.
    Blob* bin  = blobs.Make({1, 1, 1, 2}, DATA_TYPE_BFP16, {1.0f, 1.0f + 1.0f / 128});
    Blob* bout = blobs.Make({1, 1, 1, 1}, DATA_TYPE_BFP16);
    ASSERT_EQ(RunAcc(LAYER_POOLING, Pool(1, {2, 1}, {2, 1}, {0, 0, 0, 0}).get(), nullptr, {bin}, {bout}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(bout)[0], 1.0f);  // 1 + 2^-8 truncated
}

TEST(CpuPoolLayerAccTest, AdaptiveAverageOnly) {
    // Zero kernels are accepted here because adaptive windows follow from the extents. Output i
    // covers floor(i * 5 / 3) up to ceil((i + 1) * 5 / 3), so output 1 averages 2, 3 and 4 and
    // neighbouring windows overlap.
    auto param         = Pool(1, {0, 0}, {1, 1}, {0, 0, 0, 0});
    param->is_adaptive = 1;
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 1, 5, 1}, DATA_TYPE_FLOAT, {1, 2, 3, 4, 5});
    Blob* out = blobs.Make({1, 1, 3, 1});
    ASSERT_EQ(RunAcc(LAYER_POOLING, param.get(), nullptr, {in}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1.5f, 3, 4.5f}));  // [0,2) [1,4) [3,5)
    param->pool_type  = 0;
    const Status max = RunAcc(LAYER_POOLING, param.get(), nullptr, {in}, {out});
    EXPECT_EQ(static_cast<int>(max), KRNERR_LAYER_ERR);
    EXPECT_EQ(max.message(), "adaptive pooling supports average only");
}

TEST(CpuPoolLayerAccTest, OneDimensionalRunsAlongTheLength) {
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 1, 5}, DATA_TYPE_FLOAT, {1, 2, 3, 4, 5});
    Blob* out = blobs.Make({1, 1, 3});
    // The third window starts at the last value and hangs over the end by one. Only the value
    // inside counts, so the average is 5 and not 2.5.
    ASSERT_EQ(RunAcc(LAYER_POOLING_1D, Pool(1, {2}, {2}, {0, 0}).get(), nullptr, {in}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1.5f, 3.5f, 5}));
}

TEST(CpuPoolLayerAccTest, ThreeDimensionalNeedsNcdhw) {
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 1, 2, 2, 2}, DATA_TYPE_FLOAT, Iota(8));
    Blob* out = blobs.Make({1, 1, 1, 1, 2});
    // The kernel is 1 along the width and 2 along height and depth, so column 0 gathers 0, 2, 4, 6
    // and column 1 gathers 1, 3, 5, 7.
    ASSERT_EQ(RunAcc(LAYER_POOLING_3D, Pool(0, {1, 2, 2}, {1, 2, 2}, {0, 0, 0, 0, 0, 0}).get(), nullptr, {in}, {out}),
              KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{6, 7}));
    Blob* flat         = blobs.Make({1, 1, 2, 2});
    const Status nchw = RunAcc(LAYER_POOLING_3D, Pool(0, {1, 2, 2}, {1, 2, 2}, {0, 0, 0, 0, 0, 0}).get(), nullptr,
                               {flat}, {flat});
    EXPECT_EQ(static_cast<int>(nchw), KRNERR_LAYER_ERR);
    EXPECT_EQ(nchw.message(), "Error: Pool3D layer only support NCDHW data format");
}

TEST(CpuPoolLayerAccTest, RefusesWhatTheKernelCannotRead) {
    BlobFactory blobs;
    Blob* in     = blobs.Make({1, 2, 4, 4});
    Blob* out    = blobs.Make({1, 2, 2, 2});
    Blob* in32   = blobs.Make({1, 2, 4, 4}, DATA_TYPE_INT32);
    Blob* out32  = blobs.Make({1, 2, 2, 2}, DATA_TYPE_INT32);
    // One channel against the two of the input; the other extents are right.
    Blob* fewer  = blobs.Make({1, 1, 2, 2});
    // This param is valid, so the cases that use it fail on their blobs alone.
    auto good    = Pool(0, {2, 2}, {2, 2}, {0, 0, 0, 0});
    auto stride0 = Pool(0, {2, 2}, {0, 2}, {0, 0, 0, 0});
    auto short_k = Pool(0, {2}, {2, 2}, {0, 0, 0, 0});
    EXPECT_EQ(RunAcc(LAYER_POOLING, stride0.get(), nullptr, {in}, {out}).message(),
              "Error: PoolingLayerParam is invalid");
    EXPECT_EQ(RunAcc(LAYER_POOLING, short_k.get(), nullptr, {in}, {out}).message(),
              "Error: PoolingLayerParam is invalid");
    EXPECT_EQ(RunAcc(LAYER_POOLING, good.get(), nullptr, {in}, {fewer}).message(),
              "Error: PoolingLayerParam is invalid");
    const Status int32 = RunAcc(LAYER_POOLING, good.get(), nullptr, {in32}, {out32});
    EXPECT_EQ(static_cast<int>(int32), KRNERR_MODEL_ERR);
    EXPECT_EQ(int32.message(), "Error: CpuPoolLayerAcc layer acc dont support datatype");
    EXPECT_EQ(RunAcc(LAYER_POOLING, nullptr, nullptr, {in}, {out}).message(), "Error: PoolingLayerParam is nil");
}

// The record is checked when the acc is made and at every Reshape, as on the
// other devices, so that an instance that was made can forward.
TEST(CpuPoolLayerAccTest, ChecksItsRecordWhenMadeAndReshaped) {
    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    ASSERT_NE(device, nullptr);
    std::unique_ptr<Context> context(device->CreateContext(0));
    const struct {
        LayerType type;
        DimsVector in;
        DimsVector out;
    } kinds[] = {
        {LAYER_POOLING, {1, 2, 4, 4}, {1, 2, 2, 2}},
        {LAYER_POOLING_1D, {1, 2, 4}, {1, 2, 2}},
        {LAYER_POOLING_3D, {1, 2, 2, 4, 4}, {1, 2, 1, 2, 2}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind.type));
        // The axes after batch and channel are the pooled ones, and they set how long the lists of
        // the param must be.
        const size_t axes = kind.in.size() - 2;
        BlobFactory blobs;
        Blob* in = blobs.Make(kind.in);
        Blob* out = blobs.Make(kind.out);
        auto param = Pool(0, std::vector<int>(axes, 2), std::vector<int>(axes, 2), std::vector<int>(2 * axes, 0));
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(kind.type));
        ASSERT_TRUE(acc);
        ASSERT_EQ(acc->Init(context.get(), param.get(), nullptr, {in}, {out}), KRN_OK);

        // The acc was made with a valid param, and the record it points to is changed behind it.
        // Reshape must look at the record again, and a new acc must refuse it already in Init.
        param->strides[0] = 0;
        EXPECT_EQ(acc->Reshape({in}, {out}).message(), "Error: PoolingLayerParam is invalid");
        std::unique_ptr<AbstractLayerAcc> made(device->CreateLayerAcc(kind.type));
        EXPECT_EQ(made->Init(context.get(), param.get(), nullptr, {in}, {out}).message(),
                  "Error: PoolingLayerParam is invalid");

        // The stride is put back first, so the zero kernel is the only fault left.
        param->strides[0] = 2;
        param->kernels[0] = 0;
        EXPECT_EQ(acc->Reshape({in}, {out}).message(), "Error: PoolingLayerParam is invalid");
    }
}

}  // namespace
}  // namespace krni
