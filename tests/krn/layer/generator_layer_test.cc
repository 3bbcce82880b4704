/*
 * Checks shape inference of layers whose output dims follow from the rank, the size or the values
 * of their inputs: Shape, NonZero, ConstantOfShape and Range. Where values decide the dims, they
 * must be known before the forward, so the tests either register them as constants or mark the
 * blob through KnownAhead before calling InferShapes. An input left unmarked stands for values
 * that arrive with each forward and is refused. The tests read dims, types, flags and exact
 * messages, and never run a forward.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/range_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

TEST(GeneratorLayerTest, ShapeAndNonZeroGiveInt32RankBasedDims) {
    LayerHarness shape(LAYER_SHAPE);
    shape.AddInput({2, 3, 4});
    shape.AddOutput();
    ASSERT_EQ(shape.InferShapes(), KRN_OK);
    // The output is a list with one entry for each input dim, so its only extent is the rank, 3.
    EXPECT_EQ(shape.output(0)->GetBlobDesc().dims, (DimsVector{3}));
    EXPECT_EQ(shape.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    // The mask ignores other flags, and both bits in it have to be set.
    EXPECT_EQ(shape.output(0)->GetFlag() & 0x10001, 0x10001);

    LayerHarness non_zero(LAYER_NONZERO);
    non_zero.AddInput({2, 3, 4});
    non_zero.AddOutput();
    ASSERT_EQ(non_zero.InferShapes(), KRN_OK);
    // One row for each input dim and one column for each element: 2 * 3 * 4 = 24, the most
    // non-zero elements there can be. The real number depends on the values, which is why the
    // output is left to be allocated in forward.
    EXPECT_EQ(non_zero.output(0)->GetBlobDesc().dims, (DimsVector{3, 24}));
    EXPECT_EQ(non_zero.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
    EXPECT_TRUE(non_zero.output(0)->NeedAllocateInForward());

    // A folded constant output of a normal run is not allocated in forward.
    LayerHarness folded(LAYER_NONZERO);
    folded.AddInput({2, 3});
    folded.AddOutput("folded");
    // The constant bears the name of the output blob, which marks that output as folded. Its dims
    // follow the same rule: rank 2 and 2 * 3 = 6 elements.
    folded.AddConstant("folded", {2, 6}, DATA_TYPE_INT32, {});
    ASSERT_EQ(folded.InferShapes(), KRN_OK);
    EXPECT_FALSE(folded.output(0)->NeedAllocateInForward());
}

// Makes the fill value of a ConstantOfShape layer: four bytes, room for one int32 or float. The
// type set here is the one the output is expected to take. The tests look at dims and types only,
// so the value itself does not matter.
std::shared_ptr<ConstantOfShapeLayerResource> Fill(DataType type) {
    auto resource = std::make_shared<ConstantOfShapeLayerResource>();
    resource->value = RawBuffer(4);
    resource->value.SetDataType(type);
    return resource;
}

// A blob whose values are known before the forward (the folder computed them
// from the input dims).
Blob* KnownAhead(Blob* blob) {
    // Returns the blob it was given, so a call can wrap AddInput or be passed to it. The flag has
    // to be set before InferShapes.
    blob->SetFlag(DATA_FLAG_CHANGE_IF_SHAPE_DIFFER);
    return blob;
}

TEST(GeneratorLayerTest, ConstantOfShapeReadsDimsFromItsInput) {
    struct Case {
        DimsVector input_dims;
        std::vector<float> values;
        DimsVector output;
    };
    // Each input value becomes one output extent, so the input's length is the output's rank: two
    // values 2 and 5 give {2, 5}, one value 7 gives {7}.
    const Case cases[] = {{{2}, {2, 5}, {2, 5}}, {{1}, {7}, {7}}};
    for (const Case& c : cases) {
        LayerHarness h(LAYER_CONSTANT_OF_SHAPE, nullptr, Fill(DATA_TYPE_INT32));
        KnownAhead(h.AddInput(c.input_dims, DATA_TYPE_INT32, c.values));
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
        EXPECT_TRUE(h.output(0)->NeedAllocateInForward());
    }

    // The dims are read at the handle's base plus its offset.
    int32_t block[4] = {99, 99, 3, 4};
    LayerHarness offset(LAYER_CONSTANT_OF_SHAPE, nullptr, Fill(DATA_TYPE_FLOAT));
    Blob* shared = offset.blobs.MakeEmpty("shared", DATA_TYPE_INT32);
    shared->GetBlobDesc().dims = {2};
    BlobHandle handle;
    // The handle points into the local array, which has to stay alive until inference has read it.
    handle.base = block;
    // Eight bytes skip two int32 values, so the dims are 3 and 4. Reading from the base alone
    // would give 99 and 99.
    handle.bytes_offset = 8;
    shared->SetHandle(handle);
    offset.AddInput(KnownAhead(shared));
    offset.AddOutput();
    ASSERT_EQ(offset.InferShapes(), KRN_OK);
    EXPECT_EQ(offset.output(0)->GetBlobDesc().dims, (DimsVector{3, 4}));
    EXPECT_EQ(offset.output(0)->GetBlobDesc().data_type, DATA_TYPE_FLOAT);

    LayerHarness empty(LAYER_CONSTANT_OF_SHAPE, nullptr, Fill(DATA_TYPE_INT32));
    // An extent of 0 means there are no values to take dims from. That is refused and not treated
    // as a scalar output.
    KnownAhead(empty.AddInput({0}, DATA_TYPE_INT32));
    empty.AddOutput();
    Status status = empty.InferShapes();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "ConstantOfShape has invalid output dims");

    LayerHarness floats(LAYER_CONSTANT_OF_SHAPE, nullptr, Fill(DATA_TYPE_INT32));
    // The same values as in the first case that succeeds, so the float type is the only
    // difference.
    KnownAhead(floats.AddInput({2}, DATA_TYPE_FLOAT, {2, 5}));
    floats.AddOutput();
    status = floats.InferShapes();
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "ConstantOfShapeLayer input blob has invalid data type");

    // The cases above succeed with a null param, so what this one lacks is the resource with the
    // fill value.
    LayerHarness bare(LAYER_CONSTANT_OF_SHAPE);
    KnownAhead(bare.AddInput({2}, DATA_TYPE_INT32, {2, 5}));
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");

    // Values that arrive with each forward come after every dim is planned.
    LayerHarness live(LAYER_CONSTANT_OF_SHAPE, nullptr, Fill(DATA_TYPE_INT32));
    // The blob does hold 2 and 5, but it is not marked through KnownAhead, so they may not be used
    // for planning. It is named because the message quotes the name.
    live.AddInput({2}, DATA_TYPE_INT32, {2, 5}, "dims");
    live.AddOutput();
    status = live.InferShapes();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(),
              "layer layer (ConstantOfShape) takes its output dims from the values of blob dims, which change with "
              "every forward: no device computes that");
}

// Start, limit and delta, each a one-value constant input of its type.
struct RangeCase {
    DataType start_type, limit_type, delta_type;
    float start, limit, delta;
};

// Infers the shape of a Range layer over the three constants.
Status RunRange(const RangeCase& c, DimsVector* dims, std::shared_ptr<RangeLayerParam> param = nullptr) {
    // Each value is given twice under one name, as a blob and as a constant. The dims are copied
    // out even when inference fails, so callers can check that nothing was set. Passing a param
    // lets the caller see what inference wrote into it.
    param = param ? param : std::make_shared<RangeLayerParam>();
    LayerHarness h(LAYER_RANGE, param);
    const char* names[3] = {"start", "limit", "delta"};
    const DataType types[3] = {c.start_type, c.limit_type, c.delta_type};
    const float values[3] = {c.start, c.limit, c.delta};
    for (int i = 0; i < 3; ++i) {
        h.AddInput({1}, types[i], {values[i]}, names[i]);
        h.AddConstant(names[i], {1}, types[i], {values[i]});
    }
    h.AddOutput();
    Status status = h.InferShapes();
    *dims = h.output(0)->GetBlobDesc().dims;
    return status;
}

TEST(GeneratorLayerTest, RangeCountsFromConstantInputs) {
    const DataType I = DATA_TYPE_INT32;
    const DataType F = DATA_TYPE_FLOAT;
    struct Case {
        RangeCase range;
        int count;
    };
    // The count is (limit - start) / delta rounded up, and never below 0. For 0, 10, 3 that is
    // 3.33, so 4 values (0, 3, 6, 9); 10, 0, -3 also gives 4. A delta that leads away from the
    // limit, as in 5, 0, 1, gives 0.
    const Case cases[] = {{{I, I, I, 0, 10, 3}, 4}, {{I, I, I, 0, 5, 2}, 3},     {{I, I, I, 10, 0, -3}, 4},
                          {{I, I, I, 5, 0, 1}, 0},  {{F, F, F, 0, 1, 0.3f}, 4}, {{F, F, F, 1, 0, 0.5f}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range.start << " " << c.range.limit << " " << c.range.delta);
        auto param = std::make_shared<RangeLayerParam>();
        DimsVector dims;
        ASSERT_EQ(RunRange(c.range, &dims, param), KRN_OK);
        // An empty range is one dim of extent 0, not a list without dims.
        EXPECT_EQ(dims, (DimsVector{c.count}));
        // Inference stores the type of the operands in the caller's record.
        EXPECT_EQ(param->data_type, c.range.start_type);
    }

    struct Refusal {
        RangeCase range;
        const char* message;
    };
    // A delta of 0 would never reach the limit, so it is refused for both types. The types are
    // compared with that of start, limit before delta: in the third row both differ, and the
    // message names limit.
    const Refusal refusals[] = {
        {{I, I, I, 0, 5, 0}, "RangeLayer has invalid delta"},
        {{F, F, F, 0, 5, 0}, "RangeLayer has invalid delta"},
        {{F, I, I, 0, 5, 1}, "layer layer (Range) reads blobs start and limit as one type, and they hold float and int32"},
        {{DATA_TYPE_INT8, I, I, 0, 5, 1},
         "layer layer (Range) reads blobs start and limit as one type, and they hold int8 and int32"},
        {{I, DATA_TYPE_HALF, I, 0, 5, 1},
         "layer layer (Range) reads blobs start and limit as one type, and they hold int32 and half"},
        {{I, I, DATA_TYPE_INT64, 0, 5, 1},
         "layer layer (Range) reads blobs start and delta as one type, and they hold int32 and int64"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        DimsVector dims;
        Status status = RunRange(r.range, &dims);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), r.message);
        EXPECT_TRUE(dims.empty());
    }

    // Two inputs; an input whose values arrive with each forward, which
    // would leave the count to the record's defaults.
    LayerHarness two(LAYER_RANGE, std::make_shared<RangeLayerParam>());
    // Both inputs are marked, so the number of inputs is what gets refused and not a value that
    // changes with the forward.
    KnownAhead(two.AddInput({1}));
    KnownAhead(two.AddInput({1}));
    two.AddOutput();
    EXPECT_EQ(two.InferShapes().message(), "RangeLayer has invalid layer param");
    LayerHarness live(LAYER_RANGE, std::make_shared<RangeLayerParam>());
    // Start and delta are marked and only limit is not, so the message has to name limit.
    KnownAhead(live.AddInput({1}, DATA_TYPE_INT32, {0}, "start"));
    live.AddInput({1}, DATA_TYPE_INT32, {5}, "limit");
    KnownAhead(live.AddInput({1}, DATA_TYPE_INT32, {1}, "delta"));
    live.AddOutput();
    Status status = live.InferShapes();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(),
              "layer layer (Range) takes its output dims from the values of blob limit, which change with every "
              "forward: no device computes that");
    // One input would also be too few, but the missing param is reported first.
    LayerHarness bare(LAYER_RANGE);
    KnownAhead(bare.AddInput({1}));
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: param is nil");
}

}  // namespace
}  // namespace krni
