/*
 * Checks softmax, log-softmax and arg-max/min on the CPU device against a double-precision
 * reference or hand-written results. Cases sit in tables, and a loop builds the blobs and
 * parameter for each row and runs it through RunAcc, while one test drives softmax through the
 * harness's Init and then Forward. Error cases compare status codes, and refused softmax runs must
 * also leave the output at zero. Each row gets a fresh BlobFactory, so no blob data carries over
 * from one row to the next.
 */
#include "krn/device/cpu/acc/cpu_softmax_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Softmax of x along the axis, in double, for (outer, channels, inner).
std::vector<double> Reference(const std::vector<float>& x, int outer, int channels, int inner) {
    std::vector<double> y(x.size());
    for (int o = 0; o < outer; ++o) {
        for (int i = 0; i < inner; ++i) {
            // Subtracting the largest value keeps every exponent at or below 0, so the sum is at
            // least 1 and cannot overflow. For {1000, 1000, 1000} each term is exp(0) = 1, the sum
            // is 3 and each result 1/3, whereas exp(1000) alone exceeds the double range.
            double m = -1e300, sum = 0;
            for (int c = 0; c < channels; ++c) m = std::max(m, double(x[(o * channels + c) * inner + i]));
            for (int c = 0; c < channels; ++c) sum += std::exp(x[(o * channels + c) * inner + i] - m);
            for (int c = 0; c < channels; ++c) {
                const int k = (o * channels + c) * inner + i;
                y[k]        = std::exp(x[k] - m) / sum;
            }
        }
    }
    return y;
}

TEST(CpuSoftmaxLayerAccTest, AxesAndExtremes) {
    std::vector<float> x(24);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(float(i)) * 3;
    // outer, channels and inner are the products of the dims before, at and after the axis, and
    // must multiply to the size of x. Axis 1 of {2, 3, 2, 2} gives 2, 3 and 4; axis -1 counts from
    // the end and gives 12, 2 and 1.
    struct Case {
        DimsVector dims;
        int axis;
        std::vector<float> x;
        int outer, channels, inner;
    };
    // The short rows hold the extremes: equal values too large for a plain exp, a gap of 1000 that
    // drives one probability to 0, and an axis of length 1, where softmax is 1 and its log 0
    // whatever the input.
    const Case cases[] = {
        {{2, 3, 2, 2}, -1, x, 12, 2, 1},  // along W
        {{2, 3, 2, 2}, 1, x, 2, 3, 4},    // along C
        {{3}, 0, {1000, 1000, 1000}, 1, 3, 1}, {{2}, 0, {0, 1000}, 1, 2, 1}, {{2, 1}, 1, {5, -7}, 2, 1, 1},
    };
    for (const Case& c : cases) {
        for (LayerType type : {LAYER_SOFTMAX, LAYER_LOGSOFTMAX}) {
            SCOPED_TRACE(::testing::Message() << type << " axis " << c.axis);
            std::shared_ptr<LayerParam> param;
            // Each layer type needs its own parameter class; the last test in the softmax group
            // shows that a mismatched one is refused.
            if (type == LAYER_SOFTMAX) {
                auto p  = std::make_shared<SoftmaxLayerParam>();
                p->axis = c.axis;
                param   = p;
            } else {
                auto p  = std::make_shared<LogSoftmaxLayerParam>();
                p->axis = c.axis;
                param   = p;
            }
            BlobFactory blobs;
            Blob* in  = blobs.Make(c.dims, DATA_TYPE_FLOAT, c.x);
            Blob* out = blobs.Make(c.dims);
            ASSERT_EQ(RunAcc(type, param.get(), nullptr, {in}, {out}), KRN_OK);
            const std::vector<double> ref = Reference(c.x, c.outer, c.channels, c.inner);
            const std::vector<float> y    = BlobFactory::Values(out);
            for (size_t k = 0; k < y.size(); ++k) {
                if (type == LAYER_SOFTMAX) {
                    EXPECT_NEAR(y[k], ref[k], 1e-6) << k;
                } else if (ref[k] == 0.0) {
                    // The probability underflows; its log does not: 0 - 1000.
                    EXPECT_EQ(y[k], -1000.0f) << k;
                } else {
                    EXPECT_NEAR(y[k], std::log(ref[k]), 1e-5) << k;
                }
            }
        }
    }
}

TEST(CpuSoftmaxLayerAccTest, RunsUnderItsLayer) {
    auto param  = std::make_shared<SoftmaxLayerParam>();
    param->axis = 1;
    nimbo_test::LayerHarness h(LAYER_SOFTMAX, param);
    // Two equal scores share the probability evenly, and 0.5 is exact in float, so no tolerance is
    // needed.
    h.AddInput({1, 2, 1, 1}, DATA_TYPE_FLOAT, {0, 0});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{0.5f, 0.5f}));
}

TEST(CpuSoftmaxLayerAccTest, RefusesBadAxesAndTwoByteData) {
    struct Case {
        DimsVector dims;
        int axis;
        DataType type;
        int status;
    };
    const Case cases[] = {
        {{}, 0, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},
        {{2, 3}, -3, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},
        {{2, 3}, 2, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},  // not wrapped onto the batch
        {{2, 3}, 1, DATA_TYPE_HALF, KRNERR_MODEL_ERR},   // four bytes per element would overrun
    };
    for (const Case& c : cases) {
        SoftmaxLayerParam param;
        param.axis = c.axis;
        BlobFactory blobs;
        Blob* in   = blobs.Make(c.dims, c.type, {1, 2, 3, 4, 5, 6});
        Blob* out  = blobs.Make(c.dims, c.type);
        Status s   = RunAcc(LAYER_SOFTMAX, &param, nullptr, {in}, {out});
        EXPECT_EQ(s, c.status);
        // A refused run must not have written anything, so the axis and type checks have to come
        // before the first store.
        for (float v : BlobFactory::Values(out)) EXPECT_EQ(v, 0.0f);
    }
    LogSoftmaxLayerParam wrong;
    BlobFactory blobs;
    Blob* b = blobs.Make({2});
    EXPECT_EQ(RunAcc(LAYER_SOFTMAX, &wrong, nullptr, {b}, {b}), KRNERR_MODEL_ERR);
}

TEST(CpuSoftmaxLayerAccTest, ArgMaxOrMinKeepsTheFirstIndex) {
    struct Case {
        int mode, axis;
        DimsVector dims;
        std::vector<float> x;
        std::vector<float> expected;
    };
    // Mode 1 picks the maximum and mode 0 the minimum, and ties go to the lower index. In the
    // third row {1, 5, 5} gives 1 and {9, 0, 9} gives 0; in the last, axis 0 compares 4 with 2 and
    // 1 with 3, giving 1 and 0.
    const Case cases[] = {
        {1, 0, {4}, {3, 7, 7, 1}, {1}},
        {0, 0, {2}, {2, 2}, {0}},
        {1, 1, {2, 3}, {1, 5, 5, 9, 0, 9}, {1, 0}},
        {0, 0, {2, 2}, {4, 1, 2, 3}, {1, 0}},
    };
    for (const Case& c : cases) {
        ArgMaxOrMinLayerParam param;
        param.mode = c.mode;
        param.axis = c.axis;
        BlobFactory blobs;
        Blob* in  = blobs.Make(c.dims, DATA_TYPE_FLOAT, c.x);
        Blob* out = blobs.Make({static_cast<int>(c.expected.size())}, DATA_TYPE_INT32);
        ASSERT_EQ(RunAcc(LAYER_ARG_MAX_OR_MIN, &param, nullptr, {in}, {out}), KRN_OK);
        EXPECT_EQ(BlobFactory::Values(out), c.expected);
    }
    ArgMaxOrMinLayerParam param;
    BlobFactory blobs;
    Blob* in  = blobs.Make({2}, DATA_TYPE_FLOAT, {1, 2});
    // The output is left at the factory's default type here, not INT32 as in the loop above, and
    // that alone is enough for a refusal.
    Blob* out = blobs.Make({1});
    EXPECT_EQ(RunAcc(LAYER_ARG_MAX_OR_MIN, &param, nullptr, {in}, {out}), KRNERR_MODEL_ERR);
}

}  // namespace
}  // namespace krni
