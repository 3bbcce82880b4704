/*
 * Checks layers that write or look up by index: the scatter kinds, non-zero, one-hot, range and
 * top-k. Where the test can size the output itself, RunAcc runs the layer directly on factory
 * blobs. Non-zero and range get their output size from input values, so they go through a
 * LayerHarness in constant folding mode, with each input also added as a constant, then Init and
 * Forward. Several refusals use a new output blob and expect zeros in it, which shows that nothing
 * was written before the refusal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/interpreter/layer_param/range_layer_param.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

// A negative index counts from the end; the indices stay as given (another
// layer may read them, and stored ones are read again at another extent).
TEST(CpuScatterIndexLayerAccTest, ScatterCountsNegativeIndicesFromTheEnd) {
    BlobFactory blobs;
    ScatterLayerParam param;
    param.axis     = 1;
    Blob* data     = blobs.Make({1, 3});
    // On an axis of extent 3 the index -1 means 2, so the updates land in slots 1 and 2 while slot
    // 0 keeps the 0 from data.
    Blob* indices  = blobs.Make({1, 2}, DATA_TYPE_INT32, {1, -1});
    Blob* updates  = blobs.Make({1, 2}, DATA_TYPE_FLOAT, {1, 2});
    Blob* out      = blobs.Make({1, 3});
    ASSERT_EQ(RunAcc(LAYER_SCATTER, &param, nullptr, {data, indices, updates}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(BlobFactory::Values(indices), (std::vector<float>{1, -1}));

    // 3 equals the extent of the axis, so it is the first index past the end.
    Blob* bad = blobs.Make({1, 2}, DATA_TYPE_INT32, {0, 3});
    EXPECT_EQ(RunAcc(LAYER_SCATTER, &param, nullptr, {data, bad, updates}, {out}), KRNERR_PARAM_ERR);
    EXPECT_EQ(RunAcc(LAYER_SCATTER, nullptr, nullptr, {data, indices, updates}, {out}).message(),
              "Error: param is nil");
}

TEST(CpuScatterIndexLayerAccTest, ScatterElementsAddsDuplicatesAndChecksIndices) {
    BlobFactory blobs;
    ScatterElementsLayerParam param;
    param.axis    = 1;
    // With op 1 the updates are added to the data instead of replacing it.
    param.op      = 1;
    Blob* data    = blobs.Make({1, 3}, DATA_TYPE_FLOAT, {1, 1, 1});
    Blob* updates = blobs.Make({1, 2}, DATA_TYPE_FLOAT, {2, 3});
    Blob* out     = blobs.Make({1, 3});
    ASSERT_EQ(RunAcc(LAYER_SCATTER_ELEMENTS, &param, nullptr,
                     {data, blobs.Make({1, 2}, DATA_TYPE_INT32, {-1, 2}), updates}, {out}),
              KRN_OK);
    // -1 and 2 name the same slot, which must collect both updates: 1 + 2 + 3 = 6. Replacing would
    // leave 3 there.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1, 1, 6}));
    // An axis counts from the end too.
    param.axis = -1;
    // A new blob, so that the result of the run before cannot pass for this one.
    Blob* from_end = blobs.Make({1, 3});
    ASSERT_EQ(RunAcc(LAYER_SCATTER_ELEMENTS, &param, nullptr,
                     {data, blobs.Make({1, 2}, DATA_TYPE_INT32, {-1, 2}), updates}, {from_end}),
              KRN_OK);
    EXPECT_EQ(BlobFactory::Values(from_end), (std::vector<float>{1, 1, 6}));

    struct Case {
        int axis;
        std::vector<float> indices;
        DataType updates_type;
        int status;
    };
    // In turn: an index past the extent of 3, an axis past the two that data has, and updates
    // whose type differs from the data's.
    const Case cases[] = {{1, {0, 3}, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},
                          {2, {0, 0}, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR},
                          {1, {0, 0}, DATA_TYPE_INT32, KRNERR_MODEL_ERR}};
    for (const Case& c : cases) {
        param.axis = c.axis;
        Blob* fresh = blobs.Make({1, 3});
        EXPECT_EQ(RunAcc(LAYER_SCATTER_ELEMENTS, &param, nullptr,
                         {data, blobs.Make({1, 2}, DATA_TYPE_INT32, c.indices), blobs.Make({1, 2}, c.updates_type)},
                         {fresh}),
                  c.status);
        // Data holds ones, so even a plain copy of data made ahead of the checks would show up
        // here.
        EXPECT_EQ(BlobFactory::Values(fresh), (std::vector<float>{0, 0, 0}));
    }
}

TEST(CpuScatterIndexLayerAccTest, ScatterNDReplacesRows) {
    BlobFactory blobs;
    LayerParam plain;
    std::vector<float> zeros(12, 0);
    Blob* data    = blobs.Make({4, 3}, DATA_TYPE_FLOAT, zeros);
    Blob* updates = blobs.Make({2, 3}, DATA_TYPE_FLOAT, {1, 2, 3, 4, 5, 6});
    Blob* out     = blobs.Make({4, 3});
    ASSERT_EQ(RunAcc(LAYER_SCATTER_ND, &plain, nullptr,
                     {data, blobs.Make({2, 1}, DATA_TYPE_INT32, {3, 1}), updates}, {out}),
              KRN_OK);
    // Each index row holds one coordinate, so it picks a whole row of data: the first update goes
    // to row 3, the second to row 1.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{0, 0, 0, 4, 5, 6, 0, 0, 0, 1, 2, 3}));
    Blob* fresh   = blobs.Make({4, 3});
    Status status = RunAcc(LAYER_SCATTER_ND, &plain, nullptr,
                           {data, blobs.Make({2, 1}, DATA_TYPE_INT32, {0, 4}), updates}, {fresh});
    EXPECT_EQ(status.message(), "Error: ScatterND indices are outside the data");
    // The first index, 0, is valid, yet its row {1, 2, 3} must not appear: all indices are checked
    // before the first write.
    EXPECT_EQ(BlobFactory::Values(fresh), zeros);
}

TEST(CpuScatterIndexLayerAccTest, NonZeroCountsAnySetByte) {
    LayerHarness h(LAYER_NONZERO);
    // The number of elements found depends on the input values, so the output can be sized only
    // when these are known as constants.
    h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    h.AddInput({3}, DATA_TYPE_FLOAT, {0, -0.0f, 3});
    h.AddConstant("input0", {3}, DATA_TYPE_FLOAT, {0, -0.0f, 3});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // One row for the single input axis and one column for each element found. -0.0f counts
    // because its sign bit is set, which gives positions 1 and 2.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 2}));
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{1, 2}));
}

TEST(CpuScatterIndexLayerAccTest, OneHotIndicesFromTheEnd) {
    BlobFactory blobs;
    OneHotLayerParam param;
    param.axis  = -1;
    param.depth = 3;
    Blob* out   = blobs.Make({4, 3});
    ASSERT_EQ(RunAcc(LAYER_ONEHOT, &param, nullptr, {blobs.Make({4}, DATA_TYPE_INT32, {0, 2, -1, 5})}, {out}),
              KRN_OK);
    // Row by row: 0 and 2 set their own column, -1 counts back from the depth of 3 to column 2,
    // and 5 is outside the depth and leaves its row all zero.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
    param.axis = 0;
    Blob* first = blobs.Make({3, 2});
    ASSERT_EQ(RunAcc(LAYER_ONEHOT, &param, nullptr, {blobs.Make({2}, DATA_TYPE_INT32, {0, 2})}, {first}), KRN_OK);
    // With axis 0 the depth comes first, so each index fills a column: index 2 of the second
    // column lands at 2 * 2 + 1 = 5.
    EXPECT_EQ(BlobFactory::Values(first), (std::vector<float>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(RunAcc(LAYER_ONEHOT, &param, nullptr, {blobs.Make({2})}, {first}).message(),
              "OneHot input indices must be INT");
}

TEST(CpuScatterIndexLayerAccTest, RangeFromInputs) {
    struct Case {
        DataType a, b, c;
        std::vector<float> values;
        int status;
        std::vector<float> expected;
    };
    // The values are start, limit and step. From 0 to 1 by 0.3 gives four values, the last being 3
    // * 0.3f, one float step above 0.9f. A step of 0 has no end, and inputs of mixed types are
    // refused.
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, {0, 1, 0.3f}, KRN_OK, {0, 0.3f, 0.6f, 0.90000004f}},
        {DATA_TYPE_INT32, DATA_TYPE_INT32, DATA_TYPE_INT32, {0, 5, 2}, KRN_OK, {0, 2, 4}},
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, {0, 1, 0}, KRNERR_PARAM_ERR, {}},
        {DATA_TYPE_FLOAT, DATA_TYPE_INT32, DATA_TYPE_FLOAT, {0, 1, 1}, KRNERR_PARAM_ERR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[2]);
        LayerHarness h(LAYER_RANGE, std::make_shared<RangeLayerParam>());
        h.runtime_mode   = RUNTIME_MODE_CONST_FOLD;
        const DataType t[] = {c.a, c.b, c.c};
        for (int i = 0; i < 3; ++i) {
            h.AddInput({1}, t[i], {c.values[i]});
            h.AddConstant("input" + std::to_string(i), {1}, t[i], {c.values[i]});
        }
        h.AddOutput();
        Status status = h.Init();
        // A refusal may come from either stage. Forward runs only after a successful Init, since
        // it needs the output sized there.
        if (status == KRN_OK) status = h.Forward();
        EXPECT_EQ(status, c.status);
        if (c.status == KRN_OK) {
            EXPECT_EQ(h.OutputValues(), c.expected);
        }
    }
}

TEST(CpuScatterIndexLayerAccTest, TopKSortedAndUnsorted) {
    struct Case {
        int k, sorted;
        std::vector<float> values, positions;
    };
    // The input is {1, 3, 2}. Sorted results run from the largest down; the unsorted case pins the
    // order 2, 3 with positions 2, 1. A k of 5 is cut to the three elements there are.
    const Case cases[] = {{2, 1, {3, 2}, {1, 2}}, {2, 0, {2, 3}, {2, 1}}, {5, 1, {3, 2, 1}, {1, 2, 0}}};
    for (const Case& c : cases) {
        BlobFactory blobs;
        TopKLayerParam param;
        param.axis    = 0;
        param.k       = c.k;
        param.sorted  = c.sorted;
        // Sized from the expected results and not from k, which is larger than the input in the
        // last case.
        const int n   = static_cast<int>(c.values.size());
        Blob* values  = blobs.Make({n});
        Blob* indices = blobs.Make({n}, DATA_TYPE_INT32);
        ASSERT_EQ(RunAcc(LAYER_TOPK, &param, nullptr, {blobs.Make({3}, DATA_TYPE_FLOAT, {1, 3, 2})}, {values, indices}),
                  KRN_OK);
        EXPECT_EQ(BlobFactory::Values(values), c.values);
        EXPECT_EQ(BlobFactory::Values(indices), c.positions);
    }
    BlobFactory blobs;
    TopKLayerParam param;
    param.axis    = 0;
    param.k       = 1;
    Status status = RunAcc(LAYER_TOPK, &param, nullptr, {blobs.Make({3}, DATA_TYPE_HALF)},
                           {blobs.Make({1}, DATA_TYPE_HALF), blobs.Make({1}, DATA_TYPE_INT32)});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
}

}  // namespace
}  // namespace krni
